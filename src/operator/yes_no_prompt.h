// The Ja/Nein question on one screen row.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "console/console.h"

// Whether keys typed before a question could be read may answer it.
enum class TypedAhead : uint8_t {
    // They answer it, one by one, as typed keys do everywhere else.
    kept,
    // Only a deliberate key answers: the keys typed before the question
    // opened are dropped, and so are those that come in its first
    // `deliberateAnswerSeconds` (a paste, an auto-repeat, keys typed ahead;
    // no one reads and answers in that time).
    dropped,
};

inline constexpr float deliberateAnswerSeconds = 0.3f;

// Asks `question` on `row` with `answer` (true = Ja) marked first; returns
// with the operator's decision in `answer` and the row blank. When the
// machine is asked to end the program, no one may be there to answer: the
// question then ends with `answerIfStopped`.
void askYesNo(Console& console, int16_t row, const Text& question, bool& answer,
              bool answerIfStopped = false, TypedAhead typedAhead = TypedAhead::kept);
