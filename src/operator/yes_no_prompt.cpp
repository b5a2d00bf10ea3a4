/*
 * Asks a yes/no question on one row and blanks the row afterwards. Each pass of the loop draws the
 * marker beside the current answer, waits for a key, removes the marker and applies the key's
 * effect. The caller's answer variable is itself the marked choice, so it changes while the
 * question is open and is final only on return. When typed-ahead keys are to be dropped, the wait
 * also ignores keys that come too early.
 */
#include "operator/yes_no_prompt.h"

namespace {
inline constexpr char marker = 0x10;
// The marker offsets below depend on this spacing: counted from 0, the blanks just before the two
// words are characters 1 and 5.
inline constexpr char answerText[] = "  Ja  Nein";
inline constexpr int16_t answerColumns = sizeof answerText - 1;
// Offsets from the anchor column of the blank before "Ja" and before "Nein".
inline constexpr int16_t yesMarkerOffset = 1;
inline constexpr int16_t noMarkerOffset = 5;

// Only the finish effects end the question; finishMarked keeps the answer as it stands, and the
// others leave the question open.
enum class KeyEffect { finishYes, finishNo, finishMarked, toggle, markYes, markNo, none };

KeyEffect effectOf(const KeyText& k) {
    if (isKey(k, 'J') || isKey(k, 'j')) {
        return KeyEffect::finishYes;
    }
    if (isKey(k, 'N') || isKey(k, 'n') || isKey(k, key::escape)) {
        return KeyEffect::finishNo;
    }
    if (isKey(k, key::enter)) {
        return KeyEffect::finishMarked;
    }
    if (isKey(k, key::space) || isKey(k, key::tab) || isExtendedKey(k, key::shiftTab) ||
        isExtendedKey(k, key::left) || isExtendedKey(k, key::right)) {
        return KeyEffect::toggle;
    }
    if (isExtendedKey(k, key::home)) {
        return KeyEffect::markYes;
    }
    if (isExtendedKey(k, key::end)) {
        return KeyEffect::markNo;
    }
    return KeyEffect::none;
}

void putMarkerCell(Console& console, int16_t row, int16_t column, char character) {
    moveCursor(console, row, column);
    printBytes(console, &character, 1, false);
}

inline constexpr double secondsPerDay = 86400.0;

// The first key that comes `deliberateAnswerSeconds` or later after
// `openedAt` (a reading of the clock, which wraps at midnight).
KeyText waitForDeliberateKey(Console& console, float openedAt) {
    for (;;) {
        const KeyText k = waitForKey(console);
        double elapsed = static_cast<double>(readClock(console)) - openedAt;
        // A question opened at 86399.75 s and answered at 0.25 s gives -86399.5, which becomes 0.5
        // s and counts as deliberate.
        if (elapsed < 0) {
            elapsed += secondsPerDay;
        }
        // An empty key means the program is to end, so it is passed on however early it comes.
        // Early keys are dropped without a beep and don't extend the waiting time.
        if (k.empty() || elapsed >= deliberateAnswerSeconds) {
            return k;
        }
    }
}
}  // namespace

void askYesNo(Console& console, int16_t row, const Text& question, bool& answer,
              bool answerIfStopped, TypedAhead typedAhead) {
    const int16_t length = question.length;
    // Centres question and answers on the 80 columns.
    const int16_t anchorColumn = static_cast<int16_t>(length / 2 + 36);
    // A question of 20 characters gives anchor 46 and first column 26: it fills columns 26 to 45,
    // the answers 46 to 55, with 25 columns free on either side. Beyond 70 characters the first
    // column would fall below 1.
    const int16_t firstColumn = static_cast<int16_t>(anchorColumn - length);

    moveCursor(console, row, firstColumn);
    setColour(console, colour::lightRed, colour::black);
    printText(console, question);
    printText(console, answerText);
    setColour(console, colour::yellow);

    bool finished = false;
    bool opened = false;
    float openedAt = 0;
    while (!finished) {
        const int16_t markerColumn =
            static_cast<int16_t>(anchorColumn + (answer ? yesMarkerOffset : noMarkerOffset));
        putMarkerCell(console, row, markerColumn, marker);
        if (typedAhead == TypedAhead::dropped && !opened) {
            // The question is whole on the screen: from now on it is read.
            discardTypedKeys(console);
            openedAt = readClock(console);
            opened = true;
        }
        const KeyText k = typedAhead == TypedAhead::dropped
                              ? waitForDeliberateKey(console, openedAt)
                              : waitForKey(console);
        // The marker goes before the answer changes, while markerColumn still names the cell it
        // was drawn in.
        putMarkerCell(console, row, markerColumn, ' ');
        if (k.empty()) {
            // Replaces whatever was marked so far; the break leaves the loop, and the row is still
            // blanked below.
            answer = answerIfStopped;
            break;
        }
        switch (effectOf(k)) {
            case KeyEffect::finishYes:
                answer = true;
                finished = true;
                break;
            case KeyEffect::finishNo:
                answer = false;
                finished = true;
                break;
            case KeyEffect::finishMarked:
                finished = true;
                break;
            case KeyEffect::toggle:
                answer = !answer;
                break;
            case KeyEffect::markYes:
                answer = true;
                break;
            case KeyEffect::markNo:
                answer = false;
                break;
            case KeyEffect::none:
                beep(console);
                break;
        }
    }

    moveCursor(console, row, firstColumn);
    printBlanks(console, static_cast<int16_t>(length + answerColumns), true);
}
