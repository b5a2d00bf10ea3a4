// Console operations: screen output, keyboard, speaker and clock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/text.h"

struct Program;

// Every cell becomes a blank in the current colour; cursor to row 1, column 1.
void clearScreen(Program& program);
// Sets the foreground only; the background stays.
void setColour(Program& program, int16_t foreground);
void setColour(Program& program, int16_t foreground, int16_t background);
void moveCursor(Program& program, int16_t row, int16_t column);
// Moves to a column of the cursor's row.
void moveCursor(Program& program, int16_t column);

// Prints bytes at the cursor in the current colour; with a line end the
// cursor then goes to column 1 of the next row.
void printBytes(Program& program, const char* bytes, std::size_t length, bool lineEnd);

template <std::size_t N>
void printText(Program& program, const TextOf<N>& text, bool lineEnd = false) {
    printBytes(program, text.bytes, text.length, lineEnd);
}
template <std::size_t N>
void printText(Program& program, const Cp437Literal<N>& text, bool lineEnd = false) {
    printBytes(program, text.bytes, text.length, lineEnd);
}
template <std::size_t N>
void printText(Program& program, const char (&ascii)[N], bool lineEnd = false) {
    printBytes(program, ascii, N - 1, lineEnd);
}
// Prints `count` blanks.
void printBlanks(Program& program, int16_t count, bool lineEnd = false);

// Returns at once: "" when no key is waiting, else the oldest key.
KeyText readKey(Program& program);
// Waits until a key comes and returns it.
KeyText waitForKey(Program& program);

// Sounds the speaker; duration in clock ticks of 1/18.2 s.
void playTone(Program& program, int16_t frequency, float ticks);
// The beep for a key without a meaning: 800 Hz for one tick.
void beep(Program& program);
// F sharp, A and the D above as eighth notes at tempo 172; returns when played.
void playEndTune(Program& program);

// Seconds since midnight in steps of 1/100 s.
float readClock(Program& program);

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

// Key texts the program tests.
namespace key {
inline constexpr char extended = 0;
inline constexpr char up = 0x48;
inline constexpr char down = 0x50;
inline constexpr char left = 0x4B;
inline constexpr char right = 0x4D;
inline constexpr char home = 0x47;
inline constexpr char end = 0x4F;
inline constexpr char shiftTab = 0x0F;
inline constexpr char tab = 0x09;
inline constexpr char backspace = 0x08;
inline constexpr char ctrlEnter = 0x0A;
inline constexpr char enter = 0x0D;
inline constexpr char escape = 0x1B;
inline constexpr char space = 0x20;
}  // namespace key

// True when `k` is the one-character key `c`.
constexpr bool isKey(const KeyText& k, char c) {
    return k.length == 1 && k.bytes[0] == c;
}
// True when `k` is the extended key with scan code `scan`.
constexpr bool isExtendedKey(const KeyText& k, char scan) {
    return k.length == 2 && k.bytes[0] == key::extended && k.bytes[1] == scan;
}
