#include "platform/linux/terminal/cp437_glyphs.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

namespace {

bool isControl(char32_t c) {
    // The ranges 00h to 1Fh and 7Fh to 9Fh; a terminal could act on these instead of drawing them.
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

TEST(Cp437Glyphs, EveryByteHasAPrintableGlyphAndOnlyTheEmptyCellsShareOne) {
    // wcwidth depends on the locale, so without C.UTF-8 the width check is left out.
    const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    std::set<char32_t> seen;
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const char32_t glyph = glyphOf(static_cast<uint8_t>(byte));
        SCOPED_TRACE(byte);
        EXPECT_FALSE(isControl(glyph));
        if (utf8) {
            // A wide or zero-width glyph would shift the rest of the row.
            EXPECT_EQ(wcwidth(static_cast<wchar_t>(glyph)), 1);
        }
        // These three are left out because blanks may repeat; another glyph used twice could not
        // be turned back into one byte.
        if (byte != 0x00 && byte != 0x20 && byte != 0xFF) {
            EXPECT_TRUE(seen.insert(glyph).second) << "glyph used twice";
        }
    }
    EXPECT_EQ(glyphOf(0x00), U' ');
    EXPECT_EQ(glyphOf(0xFF), U' ');
    // The locale is process-wide.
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
    // -1 lies outside 0 to 255, so it cannot be mistaken for a byte.
    EXPECT_EQ(cp437ByteOf(U'€'), -1);
}

TEST(Cp437Glyphs, Utf8EncodingOfOneToThreeByteGlyphs) {
    char out[4];
    ASSERT_EQ(appendUtf8(U'A', out), 1);
    // The string takes the returned length, not a terminator.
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

}  // namespace
