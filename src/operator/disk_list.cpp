/*
 * Draws the list of disks onto fixed screen rows: two rows of data for each disk and a third for a
 * note. drawDiskList works out which table entries the page covers, draws their rows, and gives
 * the third row to the hidden-sector warning or, failing that, to the drive's own erase offer.
 * clearHiddenSectorNotes empties those third rows again before the run needs them. Nothing is
 * remembered here: the choice and the notes come from the disk table, the page from the caller.
 * Disks are passed by their index in the whole table, not by their place on the page.
 */
#include "operator/disk_list.h"

#include "format/number_format.h"
#include "format/picture.h"
#include "operator/disk_texts.h"
#include "operator/sanitize_texts.h"

namespace {
constexpr int16_t chsColumns = 11;
// The warning of hidden sectors: columns 2 to 79 at most.
constexpr int16_t noteColumn = 2;
constexpr int16_t noteColumns = 78;

constexpr int16_t firstListRow = 14;
constexpr int16_t lastListRow = 25;
// Every list row ends by column 79.
constexpr int16_t listColumns = 78;
// «13-16/16» at the most, ending above the end of «Firmware».
constexpr int16_t pageMarkRow = 12;
constexpr int16_t pageMarkColumns = 8;
constexpr int16_t pageMarkEnd = 78;

int16_t firstShown(const ListPage& page) {
    return listHasPages ? page.first : 0;
}

// The end of the page's disks in the table.
int16_t pageEnd(const DiskTable& table, const ListPage& page) {
    if (!listHasPages) {
        return table.diskCount;
    }
    // One past the last disk shown. The limit to diskCount keeps a last page that is only partly
    // filled from reading records beyond the table's end.
    const int16_t end = static_cast<int16_t>(page.first + disksPerPage);
    return end < table.diskCount ? end : table.diskCount;
}

void drawPageMark(Console& console, const DiskTable& table, const ListPage& page) {
    // `first` counts from 0 and needs the 1 added; the end is exclusive and so already equals the
    // last disk's number counted from 1. First 12, end 16 and 16 disks give "13-16/16".
    TextOf<pageMarkColumns> mark = trimmedNumberText(page.first + 1);
    mark.append('-')
        .append(trimmedNumberText(pageEnd(table, page)))
        .append('/')
        .append(trimmedNumberText(table.diskCount));
    // The field starts at column 78 + 1 - 8 = 71. The mark is set flush right behind leading
    // blanks, which also wipe a longer one: "1-4/16" has 6 characters, so 2 blanks come first and
    // the text starts at column 73.
    moveCursor(console, pageMarkRow, static_cast<int16_t>(pageMarkEnd + 1 - pageMarkColumns));
    setColour(console, colour::magenta, colour::black);
    printBlanks(console, static_cast<int16_t>(pageMarkColumns - mark.length));
    printText(console, mark);
}

void blankListRows(Console& console) {
    setColour(console, colour::lightGrey, colour::black);
    for (int16_t row = firstListRow; row <= lastListRow; ++row) {
        moveCursor(console, row, 2);
        printBlanks(console, listColumns);
    }
}

// Starts at column 3, because column 2 belongs to drawSelectionMark.
void drawDiskRows(Console& console, const DiskRecord& disk, int16_t d) {
    const int16_t rowColour = disk.countedByBios ? colour::white : colour::lightGrey;
    moveCursor(console, diskRow(d), 3);
    setColour(console, rowColour, colour::black);
    printText(console, driveName(disk, d));
    printText(console, " ");
    printText(console, modeText(disk));
    printText(console,
              renderPicture("############### ########   ", disk.sectorCount, disk.bytesPerSector));
    const ChsText chs = chsText(disk);
    printText(console, chs);
    // Fills the geometry up to 11 columns so that the capacities stand below one another: a text
    // of 9 characters gets 2 blanks.
    printBlanks(console, static_cast<int16_t>(chsColumns - chs.length));
    printText(console, renderPicture("######.### GB ", capacityGigabytes(disk)));
    printText(console, shownFirmware(disk), true);

    moveCursor(console, static_cast<int16_t>(diskRow(d) + 1), 3);
    setColour(console, colour::magenta);
    printText(console, "Modell:");
    setColour(console, rowColour);
    printText(console, shownModel(disk));
    setColour(console, colour::magenta);
    printText(console, " Serienr.:");
    setColour(console, rowColour);
    printText(console, shownSerial(disk));
}

// Expects a total above 0, which drawDiskList checks. The number governs noun and verb: 1 gives "1
// Sektor ... wird nicht gelöscht", 5 gives "5 Sektoren ... werden nicht gelöscht".
void drawHiddenSectorNote(Console& console, const HiddenSectors& hidden, int16_t d) {
    moveCursor(console, errorRow(d), noteColumn);
    setColour(console, colour::lightRed, colour::black);
    printText(console, "Achtung: ");
    printText(console, trimmedNumberText(hidden.total()));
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
// What the drive offers of its own erase, where nothing more urgent stands
// on its third row: in colour 3 on 0 where it offers an erase, in colour 14
// where it cannot be used. A build without the drive's own erase shows none.
[[maybe_unused]] void drawSanitizeNote(Console&, const DiskSanitize<false>&, int16_t) {}
[[maybe_unused]] void drawSanitizeNote(Console& console, const DiskSanitize<true>& sanitize,
                                       int16_t d) {
    const SanitizeNote note = sanitizeNote(sanitize.offer);
    // Returns before the cursor or the colour is touched, so a drive without a note leaves its
    // third row as it was.
    if (note.empty()) {
        return;
    }
    moveCursor(console, errorRow(d), noteColumn);
    const bool usable =
        sanitize.offer.bar == SanitizeBar::none && sanitize.offer.state == SanitizeState::idle;
    setColour(console, usable ? colour::cyan : colour::yellow, colour::black);
    printText(console, note);
}

[[maybe_unused]] bool hasSanitizeNote(const DiskSanitize<false>&) {
    return false;
}
// Asks for the same text that drawSanitizeNote prints, so the rows to be cleared match the rows
// that can hold a note.
[[maybe_unused]] bool hasSanitizeNote(const DiskSanitize<true>& sanitize) {
    return !sanitizeNote(sanitize.offer).empty();
}
}  // namespace

void drawDiskList(Console& console, const DiskTable& table, const ListPage& page, ThirdRows third) {
    // A page with fewer disks than the one before would leave old rows standing below its own, so
    // all rows are blanked first. A list without pages is drawn over in place.
    if (hasPages(table)) {
        blankListRows(console);
        drawPageMark(console, table, page);
    }
    const int16_t end = pageEnd(table, page);
    for (int16_t d = firstShown(page); d < end; ++d) {
        drawDiskRows(console, table.records[d], d);
        const HiddenSectors& hidden = table.records[d].hidden;
        // The warning of hidden sectors takes precedence over the erase offer, as both use the
        // same row. With another value of `third`, neither is drawn.
        if (third == ThirdRows::hiddenSectorNotes && hidden.total() > 0) {
            drawHiddenSectorNote(console, hidden, d);
        } else if (third == ThirdRows::hiddenSectorNotes) {
            drawSanitizeNote(console, table.records[d].sanitize, d);
        }
        drawSelectionMark(console, table, d);
    }
}

void clearHiddenSectorNotes(Console& console, const DiskTable& table) {
    const int16_t end = pageEnd(table, ListPage{});
    for (int16_t d = 0; d < end; ++d) {
        // With pages, a note on the screen may come from a disk of another page, so the first
        // page's records cannot tell which rows are in use, and each of its third rows is blanked.
        if (hasPages(table) || table.records[d].hidden.total() > 0 ||
            hasSanitizeNote(table.records[d].sanitize)) {
            moveCursor(console, errorRow(d), noteColumn);
            setColour(console, colour::lightGrey, colour::black);
            printBlanks(console, noteColumns);
        }
    }
}

// Touches column 2 alone, and both marks are one character wide, so a choice can be changed
// without drawing the disk's row again.
void drawSelectionMark(Console& console, const DiskTable& table, int16_t d) {
    moveCursor(console, diskRow(d), 2);
    if (table.records[d].selected) {
        setColour(console, colour::lightRed, colour::black);
        printText(console, cp437("√"));
    } else {
        setColour(console, colour::darkGrey, colour::black);
        printText(console, cp437("·"));
    }
}
