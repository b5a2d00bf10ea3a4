/*
 * Cells lie row by row in one array behind 1-based coordinates; put ignores a position outside the
 * screen, cell answers it with a default cell, and changes advance the revision.
 */
#include "platform/pc/cell_screen.h"

namespace {
bool inside(int16_t row, int16_t column) {
    return row >= 1 && row <= screenRows && column >= 1 && column <= screenColumns;
}
// REQUIRES: inside(row, column). Row 2, column 1 gives 80.
std::size_t indexOf(int16_t row, int16_t column) {
    return static_cast<std::size_t>((row - 1) * screenColumns + (column - 1));
}
}  // namespace

void CellScreen::put(int16_t row, int16_t column, uint8_t character, uint8_t attribute) {
    if (!inside(row, column)) {
        return;
    }
    cells_[indexOf(row, column)] = Cell{character, attribute};
    ++revision_;
}

Cell CellScreen::cell(int16_t row, int16_t column) const {
    return inside(row, column) ? cells_[indexOf(row, column)] : Cell{};
}

void CellScreen::reset() {
    cells_.fill(Cell{});
    ++revision_;
}
