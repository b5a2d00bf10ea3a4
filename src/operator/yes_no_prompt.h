// The Ja/Nein question on one screen row.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "console/console.h"

// Asks `question` on `row` with `answer` (true = Ja) marked first; returns
// with the operator's decision in `answer` and the row blank. When the
// machine is asked to end the program, no one may be there to answer: the
// question then ends with `answerIfStopped`.
void askYesNo(Console& console, int16_t row, const Text& question, bool& answer,
              bool answerIfStopped = false);
