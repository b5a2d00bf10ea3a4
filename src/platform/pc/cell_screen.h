// The 80x25 text screen of an emulated PC: a character and an attribute byte
// per cell, and the blink switch that decides what attribute bit 7 means.
#pragma once

#include <array>
#include <cstdint>

#include "platform/operator_terminal.h"

struct Cell {
    uint8_t character = 0x20;
    uint8_t attribute = 0x07;
};

class CellScreen {
  public:
    // Rows 1..25, columns 1..80; cells outside are ignored.
    void put(int16_t row, int16_t column, uint8_t character, uint8_t attribute);
    Cell cell(int16_t row, int16_t column) const;
    // Every cell a blank in colour 7 on 0, as setting a text mode leaves it.
    void reset();

    // true: bit 7 blinks (the PC's power-on state); false: bright background.
    bool blinking() const { return blinking_; }
    void setBlinking(bool on) { blinking_ = on; }

    // Counts every change, so a renderer can tell whether to redraw.
    uint64_t revision() const { return revision_; }

  private:
    std::array<Cell, screenRows * screenColumns> cells_{};
    bool blinking_ = true;
    uint64_t revision_ = 0;
};
