// Checks of the sim screen by row, column, character bytes and attribute.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/sim/sim_platform.h"

// Expects `bytes` from (row, column) onwards, every cell in `attribute`.
inline void expectCells(const SimPlatform& sim, int16_t row, int16_t column,
                        const std::string& bytes, uint8_t attribute) {
    SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
    EXPECT_EQ(sim.textAt(row, column, static_cast<int16_t>(bytes.size())), bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_EQ(sim.cell(row, static_cast<int16_t>(column + i)).attribute, attribute)
            << "column " << column + i;
    }
}

inline KeyText extendedKey(char scanCode) {
    KeyText k;
    k.append('\0').append(scanCode);
    return k;
}

inline KeyText plainKey(char character) {
    KeyText k;
    k.append(character);
    return k;
}

inline constexpr SimTone beepTone{800, 1.0f};
