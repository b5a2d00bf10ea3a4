// The texts of what an erase run does, made from the engine's facts: on
// row 3 of the run screen, in the lines of a run that no one watches on a
// screen, and in the report of an aborted run.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "engine/pass_plan.h"
#include "engine/run_operator.h"

// The longest operation text the row from column 23 holds.
inline constexpr int16_t operationColumns = 57;

// What the run is doing, such as "Schreiben (FFh) 1/4 auf Disk 80h".
using OperationText = TextOf<operationColumns>;

// "FFh", "rand", "letztXOR" or "00h".
using PatternName = TextOf<8>;
PatternName patternName(Pattern pattern);

// Pass 2 of 4 as "2/4".
using PassLabel = TextOf<7>;
PassLabel passLabel(int16_t passNumber, int16_t passCount);

// "Schreiben (FFh) 1/4 auf Disk 80h" for a write sweep, "Prüfen 1/1 nach
// Schr. 2/4 (rand) auf Disk 81h" (in code page 437) for a verify sweep; the
// longest, a verify sweep after pass 99 of 100, has 52 characters. Over
// several disks at once " auf 3 Disks" takes the place of the drive.
OperationText operationText(const SweepOperation& operation);
