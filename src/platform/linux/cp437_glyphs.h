// The characters of code page 437, the PC's: the glyph a terminal shows for
// each byte, the stand-in where its character set lacks the glyph, and text
// from outside turned into the code page.
#pragma once

#include <cstdint>
#include <string>

// The Unicode code point drawn for `byte`. Every byte has a printable,
// single-width glyph: the control bytes 01h..1Fh and 7Fh show the PC's
// symbols, and 00h and FFh (which the PC draws empty) show a blank.
char32_t glyphOf(uint8_t byte);

// The code page 437 byte whose glyph is `codePoint`, or -1 when none is.
int cp437ByteOf(char32_t codePoint);

// Appends `codePoint` to `out` as UTF-8; returns the number of bytes added.
int appendUtf8(char32_t codePoint, char* out);

// A printable ASCII character that stands in for `byte` where the terminal
// can show nothing closer: the letter without its accent, a line or corner
// of a box as "-", "|" or "+", a block as "#", and "?" where nothing is
// like it.
char asciiStandInOf(uint8_t byte);

// The character shown for `byte` on a terminal whose character set has the
// code points for which `has` is true: the glyph where the set has it, else
// the closest character it has, at worst the ASCII stand-in.
char32_t closestGlyphOf(uint8_t byte, bool (*has)(char32_t));

// A name from outside (UTF-8) in code page 437: each character that has a
// printable glyph there as its byte, any other character and each byte of
// an invalid UTF-8 sequence as one "?".
std::string cp437TextOf(const std::string& utf8);
