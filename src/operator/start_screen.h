// The start screen above the disk list, and the end of its hints.
#pragma once

#include "console/console.h"

// Rows 1 to 13: title, hints, the three settings' labels, " Start! " and
// the disk list's heading.
void drawStartScreen(Console& console);

// The note on row 6, below the hints, that the run's report has no place
// to go: no report will be offered. The run's labels take the row.
void drawNoReportNote(Console& console);

// Blanks the hints on rows 3 to 5 when the menu is left.
void blankMessageRows(Console& console);
