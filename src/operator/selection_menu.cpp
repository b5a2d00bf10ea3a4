/*
 * Lets the operator edit three counts and mark disks by moving a marker over one ring of items:
 * the counts, the start, then the disks. Each round of runSelectionMenu draws the marker, waits
 * for a key, blanks the marker and acts on the key. changeItem edits the caller's settings or disk
 * records in place, so changes remain even when the menu is left without a start. Only the counts
 * are drawn on entry: the labels and the first page of the list must already be on the screen.
 */
#include "operator/selection_menu.h"

#include "engine/disk_sweep.h"
#include "format/picture.h"
#include "operator/disk_list.h"
#include "operator/yes_no_prompt.h"

namespace {
inline constexpr char marker = 0x10;
inline constexpr int16_t markerColumn = 1;

// Cursor items before the disks; disk d is item firstDiskItem + d.
inline constexpr int16_t passCountItem = 0;
inline constexpr int16_t unverifiedPassesItem = 1;
inline constexpr int16_t verifyCountItem = 2;
inline constexpr int16_t startItem = 3;
inline constexpr int16_t firstDiskItem = 4;
// The four fixed items take rows 9 to 12, in the order drawStartScreen prints their labels. A
// label moved there needs the same move here and in the draw functions at the end.
inline constexpr int16_t firstItemRow = 9;

// The count runs from 0 to maxVerifyCount, so the modulus for wrapping is one more than the
// largest value.
inline constexpr int16_t verifyCountLimit = maxVerifyCount + 1;

inline constexpr int16_t startQuestionRow = 7;

enum class Change { decrease, increase };

// Item 3, the start, gives row 9 + 3 = 12; item 4 is disk 0, whose row the disk list decides.
int16_t markerRow(int16_t cursorIndex) {
    return cursorIndex < firstDiskItem ? static_cast<int16_t>(firstItemRow + cursorIndex)
                                       : diskRow(static_cast<int16_t>(cursorIndex - firstDiskItem));
}

// What the menu works on.
struct Menu {
    Console& console;
    EraseSettings& settings;
    DiskTable& table;
    // The page of the list on the screen.
    ListPage page;
};

void printMarkerCell(Console& console, int16_t row, char character) {
    moveCursor(console, row, markerColumn);
    printBytes(console, &character, 1, false);
}

// The picture is five characters wide, so a shorter number also wipes the digits of a longer one
// before it.
void printCount(Console& console, int16_t row, int16_t column, int16_t value) {
    moveCursor(console, row, column);
    setColour(console, colour::lightGreen, colour::black);
    printText(console, renderPicture(Text("#####"), value));
}

bool anyDiskSelected(const DiskTable& table) {
    for (int16_t d = 0; d < table.diskCount; ++d) {
        if (table.records[d].selected) {
            return true;
        }
    }
    return false;
}

// An increase at maxPassCount wraps to 1. The result is at least 1, which changeUnverifiedPasses
// needs because it divides by the pass count.
void changePassCount(Menu& menu, Change change) {
    EraseSettings& settings = menu.settings;
    settings.passCount = change == Change::decrease
                             ? static_cast<int16_t>((settings.passCount + 98) % maxPassCount + 1)
                             : static_cast<int16_t>(settings.passCount % maxPassCount + 1);
    drawPassCount(menu.console, menu.settings);
    // At least one pass must remain verified: with 3 unverified passes, going from 4 passes to 3
    // lowers them to 2, and wrapping to 1 pass lowers them to 0.
    if (settings.passCount <= settings.unverifiedPasses) {
        settings.unverifiedPasses = static_cast<int16_t>(settings.passCount - 1);
        drawUnverifiedPasses(menu.console, menu.settings);
    }
}

// Wraps within 0 to passCount - 1. With 4 passes, a decrease from 0 gives (4 + 0 - 1) % 4 = 3 and
// an increase from 3 gives 0; with a single pass the value stays 0.
void changeUnverifiedPasses(Menu& menu, Change change) {
    EraseSettings& settings = menu.settings;
    settings.unverifiedPasses =
        change == Change::decrease
            ? static_cast<int16_t>((settings.passCount + settings.unverifiedPasses - 1) %
                                   settings.passCount)
            : static_cast<int16_t>((settings.unverifiedPasses + 1) % settings.passCount);
    drawUnverifiedPasses(menu.console, menu.settings);
}

// Adding verifyCountLimit before subtracting keeps the remainder from going negative, so a
// decrease from 0 lands on maxVerifyCount.
void changeVerifyCount(Menu& menu, Change change) {
    EraseSettings& settings = menu.settings;
    settings.verifyCount =
        change == Change::decrease
            ? static_cast<int16_t>((settings.verifyCount + verifyCountLimit - 1) % verifyCountLimit)
            : static_cast<int16_t>((settings.verifyCount + 1) % verifyCountLimit);
    drawVerifyCount(menu.console, menu.settings);
}

// Only Enter with at least one disk chosen leads to the question.
bool requestStart(Menu& menu, bool byEnter) {
    if (!byEnter || !anyDiskSelected(menu.table)) {
        beep(menu.console);
        return false;
    }
    // Starts as false so that Nein is marked first; the question also ends as Nein when the
    // program is asked to stop meanwhile.
    bool answer = false;
    // Keys typed ahead or pasted must not erase a disk.
    askYesNo(menu.console, startQuestionRow,
             cp437("Gewählte Festplatten werden komplett gelöscht. Sind Sie sicher?"), answer,
             false, TypedAhead::dropped);
    return answer;
}

void toggleDisk(Menu& menu, int16_t d) {
    DiskRecord& disk = menu.table.records[d];
    // A disk the sweeps cannot erase is not offered.
    if (!hasErasableSectorSize(disk)) {
        beep(menu.console);
        return;
    }
    // Both directions end here, so plus and minus alike flip the mark.
    disk.selected = !disk.selected;
    drawSelectionMark(menu.console, menu.table, d);
}

// Returns true when the operator has confirmed the start.
bool changeItem(Menu& menu, int16_t cursorIndex, Change change, bool byEnter) {
    switch (cursorIndex) {
        case passCountItem:
            changePassCount(menu, change);
            return false;
        case unverifiedPassesItem:
            changeUnverifiedPasses(menu, change);
            return false;
        case verifyCountItem:
            changeVerifyCount(menu, change);
            return false;
        case startItem:
            // Ctrl+Enter counts as a decrease, so it beeps here and does not open the question.
            if (change == Change::decrease) {
                beep(menu.console);
                return false;
            }
            return requestStart(menu, byEnter);
        default:
            toggleDisk(menu, static_cast<int16_t>(cursorIndex - firstDiskItem));
            return false;
    }
}

bool isDecreaseKey(const KeyText& k) {
    return isKey(k, '-') || isExtendedKey(k, key::left) || isKey(k, key::backspace) ||
           isKey(k, key::ctrlEnter);
}

// Enter counts as an increase like the others; runSelectionMenu passes on separately whether it
// was Enter, which matters only on the start item.
bool isIncreaseKey(const KeyText& k) {
    return isKey(k, '+') || isExtendedKey(k, key::right) || isKey(k, key::space) ||
           isKey(k, key::enter);
}

void showPage(Menu& menu, const ListPage& page) {
    menu.page = page;
    drawDiskList(menu.console, menu.table, page);
}

// The page of the disk the cursor is on, where another page is shown.
void followCursor(Menu& menu, int16_t cursorIndex) {
    const auto d = static_cast<int16_t>(cursorIndex - firstDiskItem);
    // On the items above the list d is negative, and the page shown last stays.
    if (hasPages(menu.table) && d >= 0 && !isOnPage(menu.page, d)) {
        showPage(menu, pageOf(d));
    }
}

// PgDn (`forward`) or PgUp: the page after or before the one shown, the
// cursor on the same place of it, on its last disk where it has fewer, or
// on its first disk from an item above the list. False where there is no
// such page.
bool turnPage(Menu& menu, int16_t& cursorIndex, bool forward) {
    const int16_t first =
        static_cast<int16_t>(menu.page.first + (forward ? disksPerPage : -disksPerPage));
    // Checked before anything changes, so a refused turn leaves the cursor and the page as they
    // were.
    if (!hasPages(menu.table) || first < 0 || first >= menu.table.diskCount) {
        return false;
    }
    const auto d = static_cast<int16_t>(cursorIndex - firstDiskItem);
    // A cursor on a disk is on the shown page, so d - page.first is its place there. If a page
    // held 8 disks, disk 5 of 10 would lead to 13, which the next step cuts to 9.
    int16_t target = d < 0 ? first : static_cast<int16_t>(first + d - menu.page.first);
    if (target >= menu.table.diskCount) {
        target = static_cast<int16_t>(menu.table.diskCount - 1);
    }
    cursorIndex = static_cast<int16_t>(firstDiskItem + target);
    showPage(menu, {first});
    return true;
}
}  // namespace

MenuOutcome runSelectionMenu(Console& console, EraseSettings& settings, DiskTable& table) {
    Menu menu{console, settings, table, ListPage{}};
    drawPassCount(menu.console, menu.settings);
    drawUnverifiedPasses(menu.console, menu.settings);
    drawVerifyCount(menu.console, menu.settings);

    const int16_t diskCount = menu.table.diskCount;
    const int16_t itemCount = static_cast<int16_t>(diskCount + firstDiskItem);
    int16_t cursorIndex = 0;
    for (;;) {
        // Kept for the whole round, so that the blank after the key goes to the cell where the
        // marker was drawn, before the cursor or page changes.
        const int16_t row = markerRow(cursorIndex);
        setColour(menu.console, colour::yellow, colour::black);
        printMarkerCell(menu.console, row, marker);
        const KeyText k = waitForKey(menu.console);
        printMarkerCell(menu.console, row, ' ');
        // Asked to end the program: as Esc.
        if (k.empty()) {
            return MenuOutcome::quit;
        }

        if (isExtendedKey(k, key::up) || isExtendedKey(k, key::shiftTab)) {
            // One step back without a negative operand: the added diskCount + 3 is itemCount - 1.
            // With 2 disks, item 0 gives (2 + 0 + 3) % 6 = 5, the last disk.
            cursorIndex = static_cast<int16_t>((diskCount + cursorIndex + 3) % itemCount);
            followCursor(menu, cursorIndex);
        } else if (isExtendedKey(k, key::down) || isKey(k, key::tab)) {
            cursorIndex = static_cast<int16_t>((cursorIndex + 1) % itemCount);
            followCursor(menu, cursorIndex);
        } else if (isExtendedKey(k, key::home)) {
            // Item 0 lies above the list, so no page has to follow.
            cursorIndex = 0;
        } else if (isExtendedKey(k, key::end)) {
            cursorIndex = static_cast<int16_t>(itemCount - 1);
            followCursor(menu, cursorIndex);
        } else if (listHasPages &&
                   (isExtendedKey(k, key::pageDown) || isExtendedKey(k, key::pageUp))) {
            if (!turnPage(menu, cursorIndex, isExtendedKey(k, key::pageDown))) {
                beep(menu.console);
            }
        } else if (isDecreaseKey(k)) {
            // The result can be dropped: a decrease never confirms the start.
            changeItem(menu, cursorIndex, Change::decrease, false);
        } else if (isIncreaseKey(k)) {
            if (changeItem(menu, cursorIndex, Change::increase, isKey(k, key::enter))) {
                return MenuOutcome::start;
            }
        } else if (isKey(k, key::escape)) {
            return MenuOutcome::quit;
        } else {
            beep(menu.console);
        }
    }
}

void drawPassCount(Console& console, const EraseSettings& settings) {
    printCount(console, 9, 32, settings.passCount);
}

// Column 31 comes right after the 30 characters of this label in drawStartScreen; the other two
// counts follow their labels the same way.
void drawUnverifiedPasses(Console& console, const EraseSettings& settings) {
    printCount(console, 10, 31, settings.unverifiedPasses);
}

void drawVerifyCount(Console& console, const EraseSettings& settings) {
    constexpr int16_t row = 11;
    constexpr int16_t column = 44;
    if (settings.verifyCount > 0) {
        printCount(console, row, column, settings.verifyCount);
        return;
    }
    moveCursor(console, row, column);
    setColour(console, colour::darkGrey, colour::black);
    // As wide as the five-character picture, so the word and a number replace each other without
    // remains.
    printText(console, "(aus)");
}
