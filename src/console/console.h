// Console operations: screen output, keyboard, speaker and clock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/key_text.h"
#include "base/text.h"
#include "platform/machine.h"
#include "platform/operator_terminal.h"

// Keys the console has taken from the machine's keyboard ahead of their
// reading, oldest first. Like the PC's keyboard buffer it holds 15: a key
// that meets it full is dropped, except an Esc, which empties it and is
// kept, so that it is never lost.
struct TypedKeys {
    static constexpr int16_t capacity = 15;
    // A ring of a power of two places, which masking finds.
    static constexpr int16_t placeMask = 15;
    KeyText keys[placeMask + 1];
    int16_t first = 0;
    int16_t count = 0;
};

// The screen, keyboard, speaker and clock of the machine, and the cursor and
// colour that the next output uses. Output state is never saved or
// restored: what prints without setting a colour prints in the colour the
// previous output left.
struct Console {
    // The terminal for the screen, keys, tones and lines; the machine for
    // the clock and the stop request.
    Console(OperatorTerminal& ownTerminal, Machine& ownMachine)
        : terminal(ownTerminal), machine(ownMachine) {}
    // On a machine that offers both ports.
    template <typename Platform>
    explicit Console(Platform& platform) : Console(platform, platform) {}
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    OperatorTerminal& terminal;
    Machine& machine;
    int16_t row = 1;
    int16_t column = 1;
    int16_t foreground = 7;
    int16_t background = 0;
    // Read before the machine's keyboard.
    TypedKeys typedKeys;
};

// Every cell becomes a blank in the current colour; cursor to row 1, column 1.
void clearScreen(Console& console);
// Sets the foreground only; the background stays.
void setColour(Console& console, int16_t foreground);
void setColour(Console& console, int16_t foreground, int16_t background);
void moveCursor(Console& console, int16_t row, int16_t column);
// Moves to a column of the cursor's row.
void moveCursor(Console& console, int16_t column);

// Prints bytes at the cursor in the current colour; with a line end the
// cursor then goes to column 1 of the next row.
void printBytes(Console& console, const char* bytes, std::size_t length, bool lineEnd);

template <std::size_t N>
void printText(Console& console, const TextOf<N>& text, bool lineEnd = false) {
    printBytes(console, text.bytes, text.length, lineEnd);
}
template <std::size_t N>
void printText(Console& console, const Cp437Literal<N>& text, bool lineEnd = false) {
    printBytes(console, text.bytes, text.length, lineEnd);
}
template <std::size_t N>
void printText(Console& console, const char (&ascii)[N], bool lineEnd = false) {
    printBytes(console, ascii, N - 1, lineEnd);
}
// Prints `count` blanks.
void printBlanks(Console& console, int16_t count, bool lineEnd = false);

// Now is a time to show what the screen holds: at once, or when the
// machine's turn to draw comes.
void showScreen(Console& console, ScreenShow when);

// One line on the machine's standard output, outside the cell screen.
template <std::size_t N>
void printLine(Console& console, const TextOf<N>& text) {
    console.terminal.printLine(text.bytes, text.length);
}

// Returns at once: "" when no key is waiting, else the oldest key.
KeyText readKey(Console& console);
// Returns at once, like readKey, but an Esc goes before every key typed
// ahead of it: when one is among the keys typed so far, it is returned and
// the keys before it are dropped. The keys after it wait to be read.
KeyText readKeyEscFirst(Console& console);
// Shows the screen, then waits until a key comes and returns it; returns an
// empty key at once when the machine was asked to end the program.
KeyText waitForKey(Console& console);
// Shows the screen and drops every key typed so far.
void discardTypedKeys(Console& console);

// Shows the screen, then sounds the speaker; duration in clock ticks of
// 1/18.2 s.
void playTone(Console& console, int16_t frequency, float ticks);
// The beep for a key without a meaning: 800 Hz for one tick.
void beep(Console& console);
// F sharp, A and the D above as eighth notes at tempo 172; returns when played.
void playEndTune(Console& console);

// Seconds since midnight in steps of 1/100 s.
float readClock(Console& console);

// Colours of the 16-colour palette that the program names.
namespace colour {
inline constexpr int16_t black = 0;
inline constexpr int16_t blue = 1;
inline constexpr int16_t green = 2;
inline constexpr int16_t cyan = 3;
inline constexpr int16_t red = 4;
inline constexpr int16_t magenta = 5;
inline constexpr int16_t brown = 6;
inline constexpr int16_t lightGrey = 7;
inline constexpr int16_t darkGrey = 8;
inline constexpr int16_t lightBlue = 9;
inline constexpr int16_t lightGreen = 10;
inline constexpr int16_t lightCyan = 11;
inline constexpr int16_t lightRed = 12;
inline constexpr int16_t lightMagenta = 13;
inline constexpr int16_t yellow = 14;
inline constexpr int16_t white = 15;
// Foregrounds 16..31 select a bright background while blinking is off.
inline constexpr int16_t brightBackground = 16;
}  // namespace colour

// The attribute byte of a colour pair.
constexpr uint8_t attributeOf(int16_t foreground, int16_t background) {
    return static_cast<uint8_t>((foreground % 16) + 16 * background + (foreground >= 16 ? 128 : 0));
}
