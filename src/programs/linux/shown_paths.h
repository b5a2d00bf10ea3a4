// The disks' paths as the lines of a run that no one watches on a screen
// name them beside their BIOS drives.
#pragma once

#include <string>
#include <vector>

#include "operator/sweep_lines.h"

// Each path in code page 437 (cp437TextOf), one for each BIOS drive from
// 80h on, maxDisks in all (empty for a drive beyond them); one longer than
// the text holds keeps its end, after "...".
std::vector<DiskPathText> shownPaths(const std::vector<std::string>& paths);
