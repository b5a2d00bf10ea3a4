// The options and disk selection menu.
#pragma once

#include "console/console.h"
#include "disks/disk_table.h"

enum class MenuOutcome { start, quit };

// The operator edits the settings and chooses disks until the start is
// confirmed or the menu is left with Esc.
MenuOutcome runSelectionMenu(Console& console, EraseSettings& settings, DiskTable& table);
void drawPassCount(Console& console, const EraseSettings& settings);
void drawUnverifiedPasses(Console& console, const EraseSettings& settings);
void drawVerifyCount(Console& console, const EraseSettings& settings);
