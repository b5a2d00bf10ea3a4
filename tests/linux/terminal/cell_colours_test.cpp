#include "platform/linux/terminal/cell_colours.h"

#include <gtest/gtest.h>

namespace {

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

struct DrawnCase {
    int foreground;
    int background;
    TerminalColours terminal;
    DrawnColours drawn;
};

void expectDrawn(const DrawnCase& c) {
    CellColours cell;
    cell.foreground = c.foreground;
    cell.background = c.background;
    const DrawnColours drawn = drawnColoursOf(cell, c.terminal);
    SCOPED_TRACE(testing::Message() << c.foreground << " on " << c.background << " with "
                                    << c.terminal.colours << " colours");
    EXPECT_EQ(drawn.foreground, c.drawn.foreground);
    EXPECT_EQ(drawn.background, c.drawn.background);
    EXPECT_EQ(drawn.bold, c.drawn.bold);
    EXPECT_EQ(drawn.dim, c.drawn.dim);
    EXPECT_EQ(drawn.blink, c.drawn.blink);
    EXPECT_EQ(drawn.reverse, c.drawn.reverse);
}

TEST(CellColours, EveryPcColourIsItsOwnWithSixteenColours) {
    const TerminalColours full = terminalColoursOf(256, "tmux-256color", true);
    // Blue and red swap places, as do cyan and brown (curses yellow).
    const DrawnCase cases[] = {
        {1, 0, full, {4, 0}},   {4, 0, full, {1, 0}},   {3, 0, full, {6, 0}},
        {6, 0, full, {3, 0}},   {12, 0, full, {9, 0}},  {15, 0, full, {15, 0}},
        {8, 0, full, {8, 0}},   {4, 15, full, {1, 15}}, {15, 9, full, {15, 12}},
        {14, 1, full, {11, 4}},
    };
    for (const DrawnCase& c : cases) {
        expectDrawn(c);
    }
    const DrawnCase sixteen{12, 7, terminalColoursOf(16, "xterm-16color", true), {9, 7}};
    expectDrawn(sixteen);
}

TEST(CellColours, EightColoursShowBrightColoursAsTheTerminalTypeOffersAndNeverHideText) {
    const TerminalColours xterm = terminalColoursOf(8, "xterm", true);
    const TerminalColours linuxConsole = terminalColoursOf(8, "linux", false);
    const TerminalColours mono = terminalColoursOf(0, "vt100", false);
    const DrawnCase cases[] = {
        // Bright foregrounds in bold.
        {12, 0, xterm, {1, 0, true}},
        {10, 0, xterm, {2, 0, true}},
        {7, 0, xterm, {7, 0}},
        // Dark grey is dimmed light grey where dim goes with colours, light
        // grey elsewhere: never black on black.
        {8, 0, xterm, {7, 0, false, true}},
        {8, 0, linuxConsole, {7, 0}},
        // Bright backgrounds: on the Linux console the blink attribute, which
        // it shows as the bright background; elsewhere the dark variant.
        {4, 15, linuxConsole, {1, 7, false, false, true}},
        {15, 9, linuxConsole, {7, 4, true, false, true}},
        {4, 15, xterm, {1, 7}},
        {15, 9, xterm, {7, 4, true}},
        // A foreground that would fall on its own background colour.
        {15, 7, xterm, {0, 7, true}},
        {9, 1, xterm, {0, 4, true}},
        // Without colours, light backgrounds in reverse.
        {4, 15, mono, {7, 0, false, false, false, true}},
        {12, 0, mono, {7, 0, true}},
    };
    for (const DrawnCase& c : cases) {
        expectDrawn(c);
    }
}

}  // namespace
