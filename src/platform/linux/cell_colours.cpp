#include "platform/linux/cell_colours.h"

namespace {
constexpr uint8_t blinkBit = 0x80;
constexpr int brightColours = 8;
// The PC orders its colours blue, green, red; curses orders them red, green,
// blue: PC 1 (blue) is curses 4, PC 4 (red) is curses 1, and so on.
constexpr int cursesOrder[brightColours] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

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

int cursesColourOf(int pcColour, int terminalColours, bool& bright) {
    const int base = cursesOrder[pcColour % brightColours];
    const bool wantsBright = pcColour >= brightColours;
    if (terminalColours >= 2 * brightColours) {
        bright = false;
        return wantsBright ? base + brightColours : base;
    }
    bright = wantsBright;
    return base;
}
