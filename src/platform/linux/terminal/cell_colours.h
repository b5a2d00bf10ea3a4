// What an attribute byte of the cell screen shows as, in PC colour numbers,
// and how a terminal with fewer colours than the PC shows it.
#pragma once

#include <cstdint>

struct CellColours {
    int foreground = 7;  // 0..15
    int background = 0;  // 0..15; 8..15 only while blinking is off
    bool blink = false;
};

// With blinking on, attribute bit 7 makes the cell blink; with blinking off
// it selects the bright variant of the background.
CellColours coloursOf(uint8_t attribute, bool blinking);

// What a terminal type offers for showing the PC's colours.
struct TerminalColours {
    int colours = 0;  // 0 for a terminal without colours
    // The dim attribute may be combined with colours.
    bool dimWithColours = false;
    // The blink attribute shows as a bright background, as on the Linux
    // console: it sets the same bit of the console's own cell attribute.
    bool blinkBrightensBackground = false;
};

// The terminal type's offer, from its colour count, its name and whether it
// can dim coloured text.
TerminalColours terminalColoursOf(int colours, const char* typeName, bool dimWithColours);

// A cell's colours in curses colour numbers and attributes.
struct DrawnColours {
    int foreground = 7;  // curses colour number
    int background = 0;
    bool bold = false;
    bool dim = false;
    bool blink = false;
    bool reverse = false;
};

// With 16 colours or more every PC colour is its own. With 8, a bright
// foreground is its dark variant in bold, dark grey is dimmed light grey,
// and a bright background is the blink attribute where that brightens the
// background, else the dark variant; a foreground that would then be the
// background's colour is given the other of black and light grey, so no
// text is ever drawn in its own background colour. Without colours, light
// backgrounds are shown in reverse.
DrawnColours drawnColoursOf(const CellColours& cell, const TerminalColours& terminal);
