/*
 * Draws the disk list of the start screen and repaints parts of it later. Disk d owns the rows
 * from 3d+14 to 3d+16: two rows of facts, then one that holds the warning of hidden sectors and
 * afterwards a run's messages. Texts come from disk_texts.h, and a colour stays set for the prints
 * that follow it, so the order of the calls matters. Because warnings and run messages share a
 * row, clearHiddenSectorNotes has to come before the first message, or it would blank that too.
 */
#include "operator/disk_list.h"

#include "format/number_format.h"
#include "format/picture.h"
#include "operator/disk_texts.h"

namespace {
// Equals the capacity of ChsText; a smaller value could make the padding count in drawDiskRows
// negative.
constexpr int16_t chsColumns = 11;
// The warning of hidden sectors: columns 2 to 79 at most.
constexpr int16_t noteColumn = 2;
constexpr int16_t noteColumns = 78;

// Disk 0 starts at row 14, disk 1 at row 17. markerRow in selection_menu.cpp computes the same
// rows from the cursor index, so both must change together.
int16_t firstListRow(int16_t d) {
    return static_cast<int16_t>(3 * d + 14);
}

// Starts in column 3, because column 2 belongs to drawSelectionMark and column 1 to the menu's
// cursor.
void drawDiskRows(Console& console, const DiskRecord& disk, int16_t d) {
    const int16_t rowColour = disk.countedByBios ? colour::white : colour::lightGrey;
    moveCursor(console, firstListRow(d), 3);
    setColour(console, rowColour, colour::black);
    printText(console, driveName(disk, d));
    printText(console, " ");
    printText(console, modeText(disk));
    printText(console,
              renderPicture("############### ########   ", disk.sectorCount, disk.bytesPerSector));
    const ChsText chs = chsText(disk);
    printText(console, chs);
    // Fills the geometry up to 11 columns so that the sizes line up: "992/16/63" has 9 characters
    // and gets 2 blanks.
    printBlanks(console, static_cast<int16_t>(chsColumns - chs.length));
    printText(console, renderPicture("######.### GB ", capacityGigabytes(disk)));
    printText(console, shownFirmware(disk), true);

    moveCursor(console, static_cast<int16_t>(firstListRow(d) + 1), 3);
    setColour(console, colour::magenta);
    printText(console, "Modell:");
    setColour(console, rowColour);
    printText(console, shownModel(disk));
    setColour(console, colour::magenta);
    printText(console, " Serienr.:");
    setColour(console, rowColour);
    printText(console, shownSerial(disk));
}
}  // namespace

void drawDiskList(Console& console, const DiskTable& table) {
    for (int16_t d = 0; d < table.diskCount; ++d) {
        drawDiskRows(console, table.records[d], d);
        const HiddenSectors& hidden = table.records[d].hidden;
        if (hidden.total() > 0) {
            moveCursor(console, errorRow(d), noteColumn);
            setColour(console, colour::lightRed, colour::black);
            printText(console, "Achtung: ");
            printText(console, trimmedNumberText(hidden.total()));
            // German needs the singular in two places: "1 Sektor ... wird", but "2 Sektoren ...
            // werden".
            const bool one = hidden.total() == 1;
            printText(console, " Sektor");
            if (!one) {
                printText(console, "en");
            }
            printText(console, " von ");
            printText(console, hiddenSectorsKind(hidden));
            printText(console, " verborgen, ");
            if (one) {
                printText(console, "wird");
            } else {
                printText(console, "werden");
            }
            printText(console, cp437(" nicht gelöscht"));
        }
        drawSelectionMark(console, table, d);
    }
}

void clearHiddenSectorNotes(Console& console, const DiskTable& table) {
    for (int16_t d = 0; d < table.diskCount; ++d) {
        // The same condition as in drawDiskList, so rows that got no warning stay untouched.
        if (table.records[d].hidden.total() > 0) {
            moveCursor(console, errorRow(d), noteColumn);
            setColour(console, colour::lightGrey, colour::black);
            printBlanks(console, noteColumns);
        }
    }
}

// Reads the flag from the table, so a caller changes `selected` first and draws afterwards.
void drawSelectionMark(Console& console, const DiskTable& table, int16_t d) {
    moveCursor(console, firstListRow(d), 2);
    if (table.records[d].selected) {
        setColour(console, colour::lightRed, colour::black);
        printText(console, cp437("√"));
    } else {
        setColour(console, colour::darkGrey, colour::black);
        printText(console, cp437("·"));
    }
}

// The row after the two that start at firstListRow(d): 16 for disk 0, 19 for disk 1, just above
// the next disk's row 20.
int16_t errorRow(int16_t d) {
    return static_cast<int16_t>(3 * d + 16);
}
