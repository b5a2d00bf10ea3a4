/*
 * Checks the two steps from a PC text attribute to terminal colours: coloursOf splits the byte
 * into foreground, background and blink, and cursesColourOf renumbers a colour for a terminal with
 * a given number of colours.
 */
#include "platform/linux/cell_colours.h"

#include <gtest/gtest.h>

namespace {

// With blinking off, 0xF4 has background 15. With it on, bit 7 becomes the blink flag and only
// three bits are left for the background, so 15 turns into 7.
TEST(CellColours, BitSevenIsABrightBackgroundWhileBlinkingIsOffAndBlinksOtherwise) {
    const struct {
        uint8_t attribute;
        bool blinking;
        int foreground;
        int background;
        bool blink;
    } cases[] = {
        {0x07, false, 7, 0, false}, {0xF4, false, 4, 15, false}, {0x9F, false, 15, 9, false},
        {0xF4, true, 4, 7, true},   {0x9F, true, 15, 1, true},   {0x1E, false, 14, 1, false},
        {0x0C, true, 12, 0, false},
    };
    for (const auto& c : cases) {
        const CellColours colours = coloursOf(c.attribute, c.blinking);
        SCOPED_TRACE(testing::Message()
                     << std::hex << int(c.attribute) << " blinking " << c.blinking);
        EXPECT_EQ(colours.foreground, c.foreground);
        EXPECT_EQ(colours.background, c.background);
        EXPECT_EQ(colours.blink, c.blink);
    }
}

TEST(CellColours, PcColoursBecomeCursesColours) {
    // Starting from true shows that the call also clears the flag when no bold is needed.
    bool bright = true;
    // Blue and red swap places, as do cyan and brown (curses yellow).
    EXPECT_EQ(cursesColourOf(1, 256, bright), 4);
    EXPECT_FALSE(bright);
    EXPECT_EQ(cursesColourOf(4, 256, bright), 1);
    EXPECT_EQ(cursesColourOf(3, 256, bright), 6);
    EXPECT_EQ(cursesColourOf(6, 256, bright), 3);
    EXPECT_EQ(cursesColourOf(12, 16, bright), 9);
    EXPECT_EQ(cursesColourOf(15, 16, bright), 15);
    EXPECT_FALSE(bright);
    // Eight colours: the dark variant, to be emboldened.
    EXPECT_EQ(cursesColourOf(12, 8, bright), 1);
    EXPECT_TRUE(bright);
    EXPECT_EQ(cursesColourOf(7, 8, bright), 7);
    EXPECT_FALSE(bright);
}

}  // namespace
