// The line that names, after the program has ended, the sectors a disk
// hides from the run.
#pragma once

#include <string>

#include "platform/hidden_sectors.h"

// "PATH: 12345 sectors hidden by HPA were not erased" for a disk the run
// erased, "PATH: 12345 sectors hidden by HPA (the disk was not erased)" for
// any other; the kinds are "HPA", "DCO" and "HPA and DCO". Empty when
// nothing is hidden.
std::string hiddenSectorsNotice(const std::string& path, const HiddenSectors& hidden, bool erased);
