// The glyph a terminal shows for each code page 437 byte.
#pragma once

#include <cstdint>

// The Unicode code point drawn for `byte`. Every byte has a printable,
// single-width glyph: the control bytes 01h..1Fh and 7Fh show the PC's
// symbols, and 00h and FFh (which the PC draws empty) show a blank.
char32_t glyphOf(uint8_t byte);

// The code page 437 byte whose glyph is `codePoint`, or -1 when none is.
int cp437ByteOf(char32_t codePoint);

// Appends `codePoint` to `out` as UTF-8; returns the number of bytes added.
int appendUtf8(char32_t codePoint, char* out);

// A printable ASCII character that stands in for `byte` where the terminal
// can show nothing else.
char asciiStandInOf(uint8_t byte);
