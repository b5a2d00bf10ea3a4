// The console's state: the cursor and the current colour.
#pragma once

#include <cstdint>

struct ConsoleState {
    int16_t row = 1;
    int16_t column = 1;
    int16_t foreground = 7;
    int16_t background = 0;
};
