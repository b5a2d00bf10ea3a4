// The values the pass plan derives from one draw r of the random source,
// 0 <= r < 1.
#pragma once

#include <cstdint>

#include "base/rounding.h"

// 0..255.
constexpr uint8_t randomByte(double r) {
    return static_cast<uint8_t>(floorToWhole(256.0 * r));
}

// A data buffer of the pattern bank, 0..6; the read-back buffer never.
constexpr int16_t randomBufferIndex(double r) {
    return static_cast<int16_t>(floorToWhole(7.0 * r));
}

// 0..200, the nearest integer to 200 r with halves to the even one; 0 and
// 200 come up half as often as each value between.
constexpr int16_t lengthOffset(double r) {
    return static_cast<int16_t>(roundHalfEven(200.0 * r));
}
