// The options and disk selection menu.
#pragma once

#include "console/console.h"
#include "disks/disk_table.h"

enum class MenuOutcome { start, quit };

// The operator edits the settings and chooses disks until the start is
// confirmed or the menu is left with Esc. The list shows its first page as
// the menu opens; where the table has pages, the page of the disk the
// cursor moves to is shown, and PgDn and PgUp show the next and the one
// before, the cursor on the same place of it (on its last disk where it has
// fewer, on its first disk when the cursor stood above the list).
MenuOutcome runSelectionMenu(Console& console, EraseSettings& settings, DiskTable& table);
void drawPassCount(Console& console, const EraseSettings& settings);
void drawUnverifiedPasses(Console& console, const EraseSettings& settings);
void drawVerifyCount(Console& console, const EraseSettings& settings);
