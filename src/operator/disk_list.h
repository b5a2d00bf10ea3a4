// The disk list of the start screen: three rows per disk from row 14, four
// disks to a page.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "disks/disk_table.h"

// How many disks a page of the list holds, on rows 14 to 25.
inline constexpr int16_t disksPerPage = 4;

// Whether the build lists more disks than one page holds. Where it does
// not, the list is one page as ever and nothing of the pages is built into
// the program.
inline constexpr bool listHasPages = maxDisks > disksPerPage;

// The page of the list that the screen shows: the disks from `first` on,
// four at most.
struct ListPage {
    int16_t first = 0;
};

// These are inline, so that a build without pages keeps none of their code.

// The page that holds disk d.
constexpr ListPage pageOf(int16_t d) {
    return {listHasPages ? static_cast<int16_t>(d - d % disksPerPage) : int16_t{0}};
}
// True when disk d is on the page.
constexpr bool isOnPage(const ListPage& page, int16_t d) {
    return !listHasPages || (d >= page.first && d - page.first < disksPerPage);
}
// True when the table has more disks than one page holds.
constexpr bool hasPages(const DiskTable& table) {
    return listHasPages && table.diskCount > disksPerPage;
}

// What the third row of each disk shows as the list is drawn.
enum class ThirdRows {
    // The warning of the sectors the disk hides, where it hides any: the
    // list the operator chooses from.
    hiddenSectorNotes,
    // Nothing: in a run it is the disk's error row.
    blank,
};

// The two list rows of every disk of the page, each with its selection
// mark. Disks that the BIOS counts as hard disks are white, others grey. A
// disk that hides sectors gets a warning on its third row, its error row,
// from column 2 in colour 12 on 0: «Achtung: 12345 Sektoren von HPA
// verborgen, werden nicht gelöscht», at most 78 characters; where it hides
// none, what the drive offers of its own erase (sanitizeNote), in colour 3
// on 0, or 14 where it cannot be used. Where the table
// has pages, rows 14 to 25 are first blanked from column 2 to 79 in colour
// 7 on 0, and row 12 marks which disks of how many the page shows, «5-8/16»
// ending at column 78 in colour 5 on 0.
void drawDiskList(Console& console, const DiskTable& table, const ListPage& page,
                  ThirdRows third = ThirdRows::hiddenSectorNotes);

// Blanks the warnings and notes of drawDiskList in colour 7 on 0, so that a
// run's error rows begin as empty as those of disks that hide nothing: of
// the first page's disks that have one, or, where the table has pages and
// any of them may be shown, the third rows of all four places.
void clearHiddenSectorNotes(Console& console, const DiskTable& table);

// The selection mark of disk d, at column 2 of its first row.
// REQUIRES: the disk is on the page shown.
void drawSelectionMark(Console& console, const DiskTable& table, int16_t d);

// The first of disk d's rows on its page: row 3d+14 on the first page.
constexpr int16_t diskRow(int16_t d) {
    const int16_t place = listHasPages ? static_cast<int16_t>(d % disksPerPage) : d;
    return static_cast<int16_t>(3 * place + 14);
}

// The row of disk d's error and reset messages, below its two list rows on
// its page.
constexpr int16_t errorRow(int16_t d) {
    return static_cast<int16_t>(diskRow(d) + 2);
}
