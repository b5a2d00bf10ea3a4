// Keys as the keyboard gives them, and the keys the program tests.
#pragma once

#include "base/text.h"

// A key as read from the keyboard: empty, one character, or 0 and a scan code.
using KeyText = TextOf<2>;

namespace key {
inline constexpr char extended = 0;
inline constexpr char up = 0x48;
inline constexpr char down = 0x50;
inline constexpr char left = 0x4B;
inline constexpr char right = 0x4D;
inline constexpr char home = 0x47;
inline constexpr char end = 0x4F;
inline constexpr char pageUp = 0x49;
inline constexpr char pageDown = 0x51;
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
