#include "platform/linux/cp437_glyphs.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

namespace {

// Covers the C0 controls, DEL and the C1 range from 0x80 to 0x9F.
bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

TEST(Cp437Glyphs, EveryByteHasAPrintableGlyphAndOnlyTheEmptyCellsShareOne) {
    // wcwidth answers according to the current locale, so the width is checked only where
    // "C.UTF-8" could be set.
    const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    std::set<char32_t> seen;
    // The counter is an int because a uint8_t never exceeds 0xFF and the loop would not end.
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const char32_t glyph = glyphOf(static_cast<uint8_t>(byte));
        SCOPED_TRACE(byte);
        EXPECT_FALSE(isControl(glyph));
        if (utf8) {
            // A wide or zero-width glyph would shift the rest of the row.
            EXPECT_EQ(wcwidth(static_cast<wchar_t>(glyph)), 1);
        }
        // These three bytes all show as an empty cell. Any other glyph used twice would make the
        // way back from glyph to byte ambiguous.
        if (byte != 0x00 && byte != 0x20 && byte != 0xFF) {
            EXPECT_TRUE(seen.insert(glyph).second) << "glyph used twice";
        }
    }
    EXPECT_EQ(glyphOf(0x00), U' ');
    EXPECT_EQ(glyphOf(0xFF), U' ');
    // Puts back the locale a C program starts with, so that later tests don't depend on this one.
    std::setlocale(LC_CTYPE, "C");
}

TEST(Cp437Glyphs, TheProgramsCharactersShowAsTheirGlyphs) {
    const struct {
        uint8_t byte;
        char32_t glyph;
    } cases[] = {
        {0x84, U'ä'}, {0x94, U'ö'}, {0x81, U'ü'}, {0x10, U'►'}, {0xFB, U'√'},
        {0xFA, U'·'}, {0xDB, U'█'}, {0xDD, U'▌'}, {0x01, U'☺'}, {0x7F, U'⌂'},
        {0xE1, U'ß'}, {0xC9, U'╔'}, {0x41, U'A'}, {0x7E, U'~'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glyphOf(c.byte), c.glyph) << int(c.byte);
        EXPECT_EQ(cp437ByteOf(c.glyph), c.byte) << int(c.byte);
    }
    // The result must be wider than a byte, since -1 means "no such glyph" and 0xFF is a valid
    // byte.
    EXPECT_EQ(cp437ByteOf(U'€'), -1);
}

TEST(Cp437Glyphs, Utf8EncodingOfOneToThreeByteGlyphs) {
    char out[4];
    // The return value is the number of bytes written. The strings are built from that count and
    // need no terminator in the buffer.
    ASSERT_EQ(appendUtf8(U'A', out), 1);
    EXPECT_EQ(std::string(out, 1), "A");
    ASSERT_EQ(appendUtf8(U'ä', out), 2);
    EXPECT_EQ(std::string(out, 2), "ä");
    ASSERT_EQ(appendUtf8(U'►', out), 3);
    EXPECT_EQ(std::string(out, 3), "►");
}

TEST(Cp437Glyphs, AsciiStandInsArePrintableAscii) {
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const char c = asciiStandInOf(static_cast<uint8_t>(byte));
        EXPECT_GE(c, ' ') << byte;
        EXPECT_LT(c, 0x7F) << byte;
    }
    EXPECT_EQ(asciiStandInOf(0x84), 'a');
}

// The character sets a locale may give the terminal, by what they have.
bool utf8Has(char32_t) {
    return true;
}
bool latin1Has(char32_t c) {
    return c < 0x80 || (c >= 0xA0 && c <= 0xFF);
}
// Latin-9 is Latin-1 without the eight replaced characters; of the new ones only the euro sign is
// added here.
bool latin9Has(char32_t c) {
    // ISO-8859-15 replaces eight characters of Latin-1, ½ and ¼ among them.
    for (char32_t replaced : {U'¤', U'¦', U'¨', U'´', U'¸', U'¼', U'½', U'¾'}) {
        if (c == replaced) {
            return false;
        }
    }
    return latin1Has(c) || c == U'€';
}
bool asciiHas(char32_t c) {
    return c < 0x80;
}

// The same byte may fall back differently in each set: 0xAB stays ½ in Latin-1 but becomes "?" in
// Latin-9, which gave that place away. Box drawing turns into "-" and "+", and "?" is left for
// glyphs with nothing similar, such as π.
TEST(Cp437Glyphs, EachCharacterSetShowsTheGlyphOrTheClosestCharacterItHas) {
    const struct {
        uint8_t byte;
        char32_t utf8;
        char32_t latin1;
        char32_t latin9;
        char32_t ascii;
    } cases[] = {
        // The program's own characters.
        {0x84, U'ä', U'ä', U'ä', U'a'},
        {0x94, U'ö', U'ö', U'ö', U'o'},
        {0x81, U'ü', U'ü', U'ü', U'u'},
        {0x10, U'►', U'>', U'>', U'>'},
        {0xFB, U'√', U'v', U'v', U'v'},
        {0xFA, U'·', U'·', U'·', U'.'},
        {0xDB, U'█', U'#', U'#', U'#'},
        {0xDD, U'▌', U'#', U'#', U'#'},
        // What a file name or a disk's model may hold.
        {0xE1, U'ß', U'ß', U'ß', U'?'},
        {0x82, U'é', U'é', U'é', U'e'},
        {0x8E, U'Ä', U'Ä', U'Ä', U'A'},
        {0xAB, U'½', U'½', U'?', U'?'},
        {0xA9, U'⌐', U'¬', U'¬', U'?'},
        {0xC4, U'─', U'-', U'-', U'-'},
        {0xC9, U'╔', U'+', U'+', U'+'},
        {0xE3, U'π', U'?', U'?', U'?'},
        {0x41, U'A', U'A', U'A', U'A'},
        {0xFF, U' ', U' ', U' ', U' '},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.byte));
        EXPECT_EQ(closestGlyphOf(c.byte, utf8Has), c.utf8);
        EXPECT_EQ(closestGlyphOf(c.byte, latin1Has), c.latin1);
        EXPECT_EQ(closestGlyphOf(c.byte, latin9Has), c.latin9);
        EXPECT_EQ(closestGlyphOf(c.byte, asciiHas), c.ascii);
    }
    // Whatever the byte, the fallback must itself belong to the set, or the terminal would be sent
    // a character it can't show.
    for (int byte = 0; byte <= 0xFF; ++byte) {
        EXPECT_TRUE(latin9Has(closestGlyphOf(static_cast<uint8_t>(byte), latin9Has))) << byte;
        EXPECT_TRUE(asciiHas(closestGlyphOf(static_cast<uint8_t>(byte), asciiHas))) << byte;
    }
}

TEST(Cp437Glyphs, ANameIsOneByteOfTheCodePageOrOneQuestionMarkPerCharacter) {
    const struct {
        std::string utf8;
        std::string cp437;
    } cases[] = {
        {"disk.img", "disk.img"},
        {"Prüfung.img",
         "Pr\x81"
         "fung.img"},
        {"Größe ½.img",
         "Gr\x94\xE1"
         "e \xAB.img"},
        // No glyph in the code page: one "?" for the character, however
        // many bytes it has.
        {"€uro✓😀.img", "?uro??.img"},
        // A glyph among the control bytes would reach the screen as one.
        {"♪\t\x7f.img", "???.img"},
        // Not UTF-8 (Latin-1's "ü", a cut sequence): one "?" per byte.
        {"Pr\xFC"
         "fung",
         "Pr?fung"},
        {"a\xC3", "a?"},
        {"\xE2\x82x", "??x"},
        {"\xC0\xAF\xED\xA0\x80", "?????"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp437TextOf(c.utf8), c.cp437) << c.utf8;
    }
}

}  // namespace
