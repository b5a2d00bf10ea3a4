/*
 * Turns a cell's attribute byte into what a terminal can draw, in two stages. coloursOf splits the
 * byte into PC colours and a blink flag; drawnColoursOf then fits those to the terminal described
 * by terminalColoursOf. PC numbering is kept until the last step, where cursesColourOf reorders
 * it.
 */
#include "platform/linux/terminal/cell_colours.h"

#include <cstring>

namespace {
constexpr uint8_t blinkBit = 0x80;
constexpr int baseColours = 8;
constexpr int fullColours = 16;
constexpr int black = 0;
constexpr int lightGrey = 7;
constexpr int darkGrey = 8;
// The PC orders its colours blue, green, red; curses orders them red, green,
// blue: PC 1 (blue) is curses 4, PC 4 (red) is curses 1, and so on.
constexpr int cursesOrder[baseColours] = {0, 4, 2, 6, 1, 5, 3, 7};

// Reorders the low three bits and keeps brightness as an offset of 8: PC 9 gives cursesOrder[1] +
// 8 = 12.
int cursesColourOf(int pcColour) {
    return cursesOrder[pcColour % baseColours] + (pcColour >= baseColours ? baseColours : 0);
}
}  // namespace

// Attribute 9Eh gives foreground 14 either way; with blinking on the background is 1 and the cell
// blinks, with blinking off the background is 9.
CellColours coloursOf(uint8_t attribute, bool blinking) {
    CellColours colours;
    colours.foreground = attribute & 0x0F;
    if (blinking) {
        colours.background = (attribute >> 4) & 0x07;
        colours.blink = (attribute & blinkBit) != 0;
    } else {
        colours.background = (attribute >> 4) & 0x0F;
    }
    return colours;
}

TerminalColours terminalColoursOf(int colours, const char* typeName, bool dimWithColours) {
    TerminalColours terminal;
    terminal.colours = colours;
    terminal.dimWithColours = dimWithColours;
    terminal.blinkBrightensBackground = std::strncmp(typeName, "linux", 5) == 0;
    return terminal;
}

DrawnColours drawnColoursOf(const CellColours& cell, const TerminalColours& terminal) {
    DrawnColours drawn;
    drawn.blink = cell.blink;
    if (terminal.colours >= fullColours) {
        drawn.foreground = cursesColourOf(cell.foreground);
        drawn.background = cursesColourOf(cell.background);
        return drawn;
    }
    int foreground = cell.foreground % baseColours;
    const int background = cell.background % baseColours;
    // Tested on the unreduced colour, because 8 % 8 would make dark grey black.
    if (cell.foreground == darkGrey) {
        foreground = lightGrey;
        drawn.dim = terminal.dimWithColours;
    } else {
        drawn.bold = cell.foreground > darkGrey;
    }
    if (cell.background >= baseColours && terminal.blinkBrightensBackground) {
        drawn.blink = true;
    }
    if (terminal.colours < baseColours) {
        drawn.reverse = background != black || cell.background >= baseColours;
        return drawn;
    }
    // Compared after the reduction, which can merge two different colours: 9 on 1 becomes 1 on 1
    // and is drawn black on 1, still bold.
    if (foreground == background) {
        foreground = background == black ? lightGrey : black;
    }
    drawn.foreground = cursesColourOf(foreground);
    drawn.background = cursesColourOf(background);
    return drawn;
}
