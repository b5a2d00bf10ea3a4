/*
 * Translates between bytes of code page 437 and Unicode through constant tables, without any
 * changing state. glyphOf is the one forward lookup, and the other conversions build on it:
 * cp437ByteOf searches it backwards, and asciiStandInOf and closestGlyphOf start from it before
 * they fall back to poorer characters. cp437TextOf handles text from outside: it decodes UTF-8
 * strictly, looks each character up backwards and puts a question mark where no printable byte
 * results.
 */
#include "platform/linux/cp437_glyphs.h"

#include <array>
#include <cstddef>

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

// Used in two senses: as the byte at which highGlyphs starts, and in the UTF-8 decoder as the
// first value that is not plain ASCII.
constexpr uint8_t firstHighByte = 0x80;
// Lies between ASCII and highGlyphs and belongs to neither table, so glyphOf treats it on its own.
constexpr uint8_t deleteByte = 0x7F;
constexpr uint8_t firstPrintable = 0x20;

// Stand-ins closer than ASCII, for glyphs that only a few character sets
// have (Latin-1 has these, not the glyphs).
struct CloserGlyph {
    uint8_t byte;
    char32_t glyph;
};
constexpr CloserGlyph closerGlyphs[] = {
    {0x07, U'·'}, {0xF9, U'·'}, {0xA9, U'¬'}, {0xE8, U'Ø'}, {0xED, U'ø'},
};

// ASCII stand-ins other than "?", as ranges of bytes.
struct StandIn {
    uint8_t first;
    uint8_t last;
    char character;
};
// Both ends of a range are included. The ranges ascend and do not overlap, so at most one fits a
// byte; a byte in none of them becomes "?" in asciiStandInOf.
constexpr StandIn asciiStandIns[] = {
    {0x07, 0x07, '*'}, {0x09, 0x09, 'o'}, {0x10, 0x10, '>'}, {0x11, 0x11, '<'}, {0x18, 0x18, '^'},
    {0x19, 0x19, 'v'}, {0x1A, 0x1A, '>'}, {0x1B, 0x1B, '<'}, {0x1E, 0x1E, '^'}, {0x1F, 0x1F, 'v'},
    {0x80, 0x80, 'C'}, {0x81, 0x81, 'u'}, {0x82, 0x82, 'e'}, {0x83, 0x86, 'a'}, {0x87, 0x87, 'c'},
    {0x88, 0x8A, 'e'}, {0x8B, 0x8D, 'i'}, {0x8E, 0x8F, 'A'}, {0x90, 0x90, 'E'}, {0x93, 0x95, 'o'},
    {0x96, 0x97, 'u'}, {0x98, 0x98, 'y'}, {0x99, 0x99, 'O'}, {0x9A, 0x9A, 'U'}, {0x9B, 0x9B, 'c'},
    {0x9D, 0x9D, 'Y'}, {0x9F, 0x9F, 'f'}, {0xA0, 0xA0, 'a'}, {0xA1, 0xA1, 'i'}, {0xA2, 0xA2, 'o'},
    {0xA3, 0xA3, 'u'}, {0xA4, 0xA4, 'n'}, {0xA5, 0xA5, 'N'}, {0xAD, 0xAD, '!'}, {0xAE, 0xAE, '<'},
    {0xAF, 0xAF, '>'}, {0xB0, 0xB2, '#'}, {0xB3, 0xB3, '|'}, {0xB4, 0xB9, '+'}, {0xBA, 0xBA, '|'},
    {0xBB, 0xC3, '+'}, {0xC4, 0xC4, '-'}, {0xC5, 0xCC, '+'}, {0xCD, 0xCD, '='}, {0xCE, 0xDA, '+'},
    {0xDB, 0xDF, '#'}, {0xF0, 0xF0, '='}, {0xF2, 0xF2, '>'}, {0xF3, 0xF3, '<'}, {0xF6, 0xF6, '/'},
    {0xF7, 0xF7, '~'}, {0xF9, 0xFA, '.'}, {0xFB, 0xFB, 'v'}, {0xFC, 0xFC, 'n'}, {0xFD, 0xFD, '2'},
    {0xFE, 0xFE, '#'},
};

// One character of `utf8` from `at` on: its code point and length, or a
// code point of -1 and length 1 for a byte that begins no valid character.
struct Utf8Character {
    // Signed, so that -1 can mark an invalid byte; the largest code point, 10FFFFh, fits easily.
    int32_t codePoint;
    std::size_t length;
};
// `at` must lie inside the string. The length returned is at least 1 even on failure, which is
// what keeps the loop of cp437TextOf moving forward.
Utf8Character utf8CharacterAt(const std::string& utf8, std::size_t at) {
    // char may be signed, and a byte such as E2h would then be negative and fail the comparisons
    // with the lead ranges.
    const auto byte = [&utf8](std::size_t i) { return static_cast<uint8_t>(utf8[i]); };
    const uint8_t lead = byte(at);
    if (lead < firstHighByte) {
        return {lead, 1};
    }
    // Lead bytes C2..DF, E0..EF and F0..F4 begin characters of two, three
    // and four bytes, each at least as large as its length needs.
    struct Form {
        uint8_t firstLead;
        uint8_t lastLead;
        std::size_t length;
        uint8_t leadBits;
        uint32_t smallest;
    };
    constexpr Form forms[] = {
        {0xC2, 0xDF, 2, 0x1F, 0x80}, {0xE0, 0xEF, 3, 0x0F, 0x800}, {0xF0, 0xF4, 4, 0x07, 0x10000}};
    const Form* form = nullptr;
    for (const Form& f : forms) {
        if (lead >= f.firstLead && lead <= f.lastLead) {
            form = &f;
        }
    }
    // Bytes 80h..C1h and F5h..FFh match no form: they are continuation bytes without a lead, or
    // leads that no valid character has.
    if (form == nullptr) {
        return {-1, 1};
    }
    const std::size_t length = form->length;
    uint32_t codePoint = lead & form->leadBits;
    // Catches a character cut off by the end of the text, and has to come before the loop, which
    // reads up to `length` bytes without a check of its own.
    if (at + length > utf8.size()) {
        return {-1, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        // A failure consumes the lead byte only, so the bytes after it are tried afresh: E2h 41h
        // gives one invalid byte and then the letter A.
        if ((byte(at + i) & 0xC0u) != 0x80u) {
            return {-1, 1};
        }
        // Each continuation byte adds six bits. For E2h 82h ACh the value goes from 2 to 82h to
        // 20ACh.
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3Fu);
    }
    // Refuses encodings longer than needed, such as E0h 80h 80h for zero, values above the end of
    // Unicode and the surrogates, which UTF-8 may not carry.
    if (codePoint < form->smallest || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return {-1, 1};
    }
    return {static_cast<int32_t>(codePoint), length};
}
}  // namespace

char32_t glyphOf(uint8_t byte) {
    if (byte < lowGlyphs.size()) {
        return lowGlyphs[byte];
    }
    if (byte == deleteByte) {
        return U'⌂';
    }
    if (byte >= firstHighByte) {
        return highGlyphs[byte - firstHighByte];
    }
    // Only 20h..7Eh get here, where the code page and Unicode agree.
    return byte;
}

int cp437ByteOf(char32_t codePoint) {
    // More than a short cut: 00h also shows a blank, so the search below would return 00h for a
    // space instead of 20h.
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

// `out` needs room for up to four bytes, and no terminating zero is written. U+2591 takes three:
// E2h 96h 91h.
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

char asciiStandInOf(uint8_t byte) {
    const char32_t glyph = glyphOf(byte);
    // A glyph that is ASCII already stands for itself, so 00h gives a blank and not a question
    // mark.
    if (glyph >= U' ' && glyph < deleteByte) {
        return static_cast<char>(glyph);
    }
    for (const StandIn& standIn : asciiStandIns) {
        if (byte >= standIn.first && byte <= standIn.last) {
            return standIn.character;
        }
    }
    return '?';
}

// Goes from best to worst: the glyph itself, then a near relative from closerGlyphs, then ASCII.
// Byte 07h, for example, becomes a middle dot if `has` accepts that but not the bullet, and an
// asterisk if it accepts neither.
char32_t closestGlyphOf(uint8_t byte, bool (*has)(char32_t)) {
    const char32_t glyph = glyphOf(byte);
    if (has(glyph)) {
        return glyph;
    }
    for (const CloserGlyph& closer : closerGlyphs) {
        if (closer.byte == byte && has(closer.glyph)) {
            return closer.glyph;
        }
    }
    // `has` is not asked here; ASCII is taken as present in every character set.
    return static_cast<char32_t>(asciiStandInOf(byte));
}

std::string cp437TextOf(const std::string& utf8) {
    std::string text;
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8Character character = utf8CharacterAt(utf8, at);
        at += character.length;
        // A negative code point is kept away from cp437ByteOf, as the cast would turn it into a
        // huge one. The -1 for "no such byte" then fails the lower bound of the printable test, so
        // both cases end as "?".
        const int byte =
            character.codePoint < 0 ? -1 : cp437ByteOf(static_cast<char32_t>(character.codePoint));
        // The control bytes' glyphs would reach the screen as control bytes.
        const bool printable = byte >= firstPrintable && byte != deleteByte;
        text.push_back(printable ? static_cast<char>(byte) : '?');
    }
    return text;
}
