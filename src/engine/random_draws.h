// The values the pass plan derives from one draw r of the random source,
// 0 <= r < 1. Written out here because the core has no maths library.
#pragma once

#include <cstdint>

// The largest integer not above x, for |x| well within 32 bits.
constexpr int32_t floorToInt(double x) {
    const int32_t truncated = static_cast<int32_t>(x);
    return static_cast<double>(truncated) > x ? truncated - 1 : truncated;
}

// The integer nearest to x; a value halfway between two integers goes to
// the even one.
constexpr int32_t roundHalfEven(double x) {
    const int32_t below = floorToInt(x);
    const double fraction = x - static_cast<double>(below);
    if (fraction > 0.5 || (fraction == 0.5 && below % 2 != 0)) {
        return below + 1;
    }
    return below;
}

// 0..255.
constexpr uint8_t randomByte(double r) {
    return static_cast<uint8_t>(floorToInt(256.0 * r));
}

// A data buffer of the pattern bank, 0..6; the read-back buffer never.
constexpr int16_t randomBufferIndex(double r) {
    return static_cast<int16_t>(floorToInt(7.0 * r));
}

// 0..200; 0 and 200 half as likely as each value between.
constexpr int16_t lengthOffset(double r) {
    return static_cast<int16_t>(roundHalfEven(200.0 * r));
}
