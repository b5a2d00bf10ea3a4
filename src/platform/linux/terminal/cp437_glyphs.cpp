/*
 * Maps between code page 437 bytes, Unicode code points and plain ASCII. glyphOf is the base:
 * cp437ByteOf inverts it by searching, and asciiStandInOf starts from its result, so a change to
 * the glyph tables reaches both. appendUtf8 stands apart and encodes whatever code point it is
 * given.
 */
#include "platform/linux/terminal/cp437_glyphs.h"

#include <array>

namespace {
// Bytes 00h..1Fh: the PC draws them as symbols, except 00h, which is empty.
constexpr std::array<char32_t, 32> lowGlyphs = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
};

// Bytes 80h..FFh. FFh is the PC's non-breaking blank.
constexpr std::array<char32_t, 128> highGlyphs = {
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U' ',
};

constexpr uint8_t firstHighByte = 0x80;
constexpr uint8_t deleteByte = 0x7F;
}  // namespace

char32_t glyphOf(uint8_t byte) {
    if (byte < lowGlyphs.size()) {
        return lowGlyphs[byte];
    }
    if (byte == deleteByte) {
        return U'⌂';
    }
    if (byte >= firstHighByte) {
        // The table starts at 80h, so 84h reads entry 4, 'ä'.
        return highGlyphs[byte - firstHighByte];
    }
    // What remains is 20h..7Eh, where the byte equals its code point.
    return byte;
}

// The ASCII range is answered first, and not just for speed: 00h also shows a blank, so the search
// alone would return 0 for U' ' instead of 20h. Code points below 20h, and 7Fh itself, are no
// byte's glyph and give -1.
int cp437ByteOf(char32_t codePoint) {
    if (codePoint >= U' ' && codePoint < deleteByte) {
        return static_cast<int>(codePoint);
    }
    for (int byte = 0; byte <= 0xFF; ++byte) {
        if (glyphOf(static_cast<uint8_t>(byte)) == codePoint) {
            return byte;
        }
    }
    return -1;
}

// Writes from out[0] and adds no terminating zero, so `out` needs room for up to four bytes and
// the caller must use the returned length. U+2588 takes the three-byte branch and becomes E2h 96h
// 88h.
int appendUtf8(char32_t codePoint, char* out) {
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

// Bytes whose glyph is already ASCII keep it, which also turns 00h and FFh into a blank. The
// switch is keyed by the byte, not the glyph: 84h, 94h and 81h are ä, ö and ü without their dots,
// and the full block DBh and the left half block DDh both become '#'.
char asciiStandInOf(uint8_t byte) {
    const char32_t glyph = glyphOf(byte);
    if (glyph >= U' ' && glyph < deleteByte) {
        return static_cast<char>(glyph);
    }
    switch (byte) {
        case 0x84:
            return 'a';
        case 0x94:
            return 'o';
        case 0x81:
            return 'u';
        case 0x10:
            return '>';
        case 0xFB:
            return 'v';
        case 0xFA:
            return '.';
        case 0xDB:
        case 0xDD:
            return '#';
        default:
            return '?';
    }
}
