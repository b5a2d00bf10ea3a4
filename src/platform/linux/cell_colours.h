// What an attribute byte of the cell screen shows as, in PC colour numbers.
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

// The curses colour number of a PC colour 0..15 on a terminal with
// `terminalColours` colours. With fewer than 16, bright colours fall back to
// their dark variant (`bright` then says the caller should embolden).
int cursesColourOf(int pcColour, int terminalColours, bool& bright);
