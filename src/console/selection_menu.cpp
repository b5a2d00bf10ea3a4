/*
 * Runs the menu in which the operator sets the pass and verification counts, chooses disks and
 * starts the run. One cursor index covers the four fixed items and then the disks, and the loop
 * turns each key into a cursor move, a change of the current item or an exit. Changes go straight
 * into the program's settings and disk table, and the changed value is redrawn at once. The
 * handlers keep the unverified passes below the pass count, which must be at least 1 on entry.
 */
#include "console/selection_menu.h"

#include "bios/disk_scan.h"
#include "console/console.h"
#include "console/picture.h"
#include "console/yes_no_prompt.h"
#include "engine/sweeps.h"
#include "flow/program.h"

namespace {
inline constexpr char marker = 0x10;
inline constexpr int16_t markerColumn = 1;

// Cursor items before the disks; disk d is item firstDiskItem + d.
inline constexpr int16_t passCountItem = 0;
inline constexpr int16_t unverifiedPassesItem = 1;
inline constexpr int16_t verifyCountItem = 2;
inline constexpr int16_t startItem = 3;
inline constexpr int16_t firstDiskItem = 4;
inline constexpr int16_t firstItemRow = 9;

inline constexpr int16_t maxPassCount = 100;
// A modulus, not a maximum: the count runs from 0 to 9, in step with maxVerifyCount in
// disks/disk_table.h.
inline constexpr int16_t verifyCountLimit = 10;

inline constexpr int16_t startQuestionRow = 7;

enum class Change { decrease, increase };

// The fixed items take rows 9 to 12, one each. Disks take three rows each, so items 4, 5, 6 and 7
// are marked in rows 14, 17, 20 and 23.
int16_t markerRow(int16_t cursorIndex) {
    return cursorIndex < firstDiskItem ? static_cast<int16_t>(firstItemRow + cursorIndex)
                                       : static_cast<int16_t>(3 * cursorIndex + 2);
}

void printMarkerCell(Program& program, int16_t row, char character) {
    moveCursor(program, row, markerColumn);
    printBytes(program, &character, 1, false);
}

void printCount(Program& program, int16_t row, int16_t column, int16_t value) {
    moveCursor(program, row, column);
    setColour(program, colour::lightGreen, colour::black);
    printText(program, renderPicture(Text("#####"), value));
}

bool anyDiskSelected(const DiskTable& table) {
    for (int16_t d = 0; d < table.diskCount; ++d) {
        if (table.records[d].selected) {
            return true;
        }
    }
    return false;
}

// Steps through 1..100 and wraps at both ends. Going down, 4 gives 102 % 100 + 1 = 3 and 1 gives
// 99 % 100 + 1 = 100; going up, 100 gives 0 + 1 = 1.
void changePassCount(Program& program, Change change) {
    EraseSettings& settings = program.settings;
    settings.passCount = change == Change::decrease
                             ? static_cast<int16_t>((settings.passCount + 98) % maxPassCount + 1)
                             : static_cast<int16_t>(settings.passCount % maxPassCount + 1);
    drawPassCount(program);
    // At least one pass has to stay verified, so a lower pass count pulls this one down: wrapping
    // from 100 to 1 passes leaves 0 unverified.
    if (settings.passCount <= settings.unverifiedPasses) {
        settings.unverifiedPasses = static_cast<int16_t>(settings.passCount - 1);
        drawUnverifiedPasses(program);
    }
}

// Wraps within 0..passCount-1; with 4 passes, going down from 0 gives (4 + 0 - 1) % 4 = 3. Adding
// passCount first keeps the dividend from going negative. With a single pass the value stays 0.
void changeUnverifiedPasses(Program& program, Change change) {
    EraseSettings& settings = program.settings;
    settings.unverifiedPasses =
        change == Change::decrease
            ? static_cast<int16_t>((settings.passCount + settings.unverifiedPasses - 1) %
                                   settings.passCount)
            : static_cast<int16_t>((settings.unverifiedPasses + 1) % settings.passCount);
    drawUnverifiedPasses(program);
}

// Wraps within 0..9, where 0 turns verification off: down from 0 gives 9, up from 9 gives 0.
void changeVerifyCount(Program& program, Change change) {
    EraseSettings& settings = program.settings;
    settings.verifyCount =
        change == Change::decrease
            ? static_cast<int16_t>((settings.verifyCount + verifyCountLimit - 1) % verifyCountLimit)
            : static_cast<int16_t>((settings.verifyCount + 1) % verifyCountLimit);
    drawVerifyCount(program);
}

// Only Enter with at least one disk chosen leads to the question.
bool requestStart(Program& program, bool byEnter) {
    if (!byEnter || !anyDiskSelected(program.diskTable)) {
        beep(program);
        return false;
    }
    bool answer = false;
    askYesNo(program, startQuestionRow,
             cp437("Gewählte Festplatten werden komplett gelöscht. Sind Sie sicher?"), answer);
    return answer;
}

void toggleDisk(Program& program, int16_t d) {
    DiskRecord& disk = program.diskTable.records[d];
    // A disk the sweeps cannot erase is not offered.
    if (!hasErasableSectorSize(disk)) {
        beep(program);
        return;
    }
    // Both directions toggle, so the change passed to changeItem makes no difference for a disk.
    disk.selected = !disk.selected;
    drawSelectionMark(program, d);
}

// Returns true when the operator has confirmed the start.
bool changeItem(Program& program, int16_t cursorIndex, Change change, bool byEnter) {
    switch (cursorIndex) {
        case passCountItem:
            changePassCount(program, change);
            return false;
        case unverifiedPassesItem:
            changeUnverifiedPasses(program, change);
            return false;
        case verifyCountItem:
            changeVerifyCount(program, change);
            return false;
        case startItem:
            // A decrease key has no meaning on the start item and must never lead to the erase
            // question.
            if (change == Change::decrease) {
                beep(program);
                return false;
            }
            return requestStart(program, byEnter);
        default:
            toggleDisk(program, static_cast<int16_t>(cursorIndex - firstDiskItem));
            return false;
    }
}

// Together with isIncreaseKey this sorts the keys that change an item; Enter counts as increase
// here, and the caller passes on separately that it was Enter.
bool isDecreaseKey(const KeyText& k) {
    return isKey(k, '-') || isExtendedKey(k, key::left) || isKey(k, key::backspace) ||
           isKey(k, key::ctrlEnter);
}

bool isIncreaseKey(const KeyText& k) {
    return isKey(k, '+') || isExtendedKey(k, key::right) || isKey(k, key::space) ||
           isKey(k, key::enter);
}
}  // namespace

MenuOutcome runSelectionMenu(Program& program) {
    drawPassCount(program);
    drawUnverifiedPasses(program);
    drawVerifyCount(program);

    const int16_t diskCount = program.diskTable.diskCount;
    const int16_t itemCount = static_cast<int16_t>(diskCount + firstDiskItem);
    int16_t cursorIndex = 0;
    for (;;) {
        // Worked out again each round because the key may have moved the cursor. The colour is set
        // again too, since drawing a changed value leaves another one behind.
        const int16_t row = markerRow(cursorIndex);
        setColour(program, colour::yellow, colour::black);
        printMarkerCell(program, row, marker);
        const KeyText k = waitForKey(program);
        // The marker goes before the key is handled, while row still belongs to the old item.
        printMarkerCell(program, row, ' ');

        if (isExtendedKey(k, key::up) || isExtendedKey(k, key::shiftTab)) {
            // One step back without a negative dividend: diskCount + 3 is itemCount - 1. With two
            // disks, item 0 goes to 5 % 6 = 5, the last disk.
            cursorIndex = static_cast<int16_t>((diskCount + cursorIndex + 3) % itemCount);
        } else if (isExtendedKey(k, key::down) || isKey(k, key::tab)) {
            cursorIndex = static_cast<int16_t>((cursorIndex + 1) % itemCount);
        } else if (isExtendedKey(k, key::home)) {
            cursorIndex = 0;
        } else if (isExtendedKey(k, key::end)) {
            cursorIndex = static_cast<int16_t>(itemCount - 1);
        } else if (isDecreaseKey(k)) {
            // The result can be dropped, as a decrease never confirms a start.
            changeItem(program, cursorIndex, Change::decrease, false);
        } else if (isIncreaseKey(k)) {
            // Only a confirmed start leaves the menu; after a no the loop goes on with the
            // selection as it was.
            if (changeItem(program, cursorIndex, Change::increase, isKey(k, key::enter))) {
                return MenuOutcome::start;
            }
        } else if (isKey(k, key::escape)) {
            return MenuOutcome::quit;
        } else {
            beep(program);
        }
    }
}

// The rows of the three counts must match those markerRow gives for their items.
void drawPassCount(Program& program) {
    printCount(program, 9, 32, program.settings.passCount);
}

void drawUnverifiedPasses(Program& program) {
    printCount(program, 10, 31, program.settings.unverifiedPasses);
}

void drawVerifyCount(Program& program) {
    constexpr int16_t row = 11;
    constexpr int16_t column = 44;
    if (program.settings.verifyCount > 0) {
        printCount(program, row, column, program.settings.verifyCount);
        return;
    }
    moveCursor(program, row, column);
    setColour(program, colour::darkGrey, colour::black);
    // Five characters, as many as the count's picture, so either one fully covers the other.
    printText(program, "(aus)");
}
