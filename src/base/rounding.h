// Rounding of doubles without the maths library.
#pragma once

#include <cstdint>

namespace rounding_detail {
// From 2^52 on every double is a whole number; NaN and infinities stay as they are.
inline constexpr double wholeFrom = 4503599627370496.0;

constexpr bool needsNoRounding(double x) {
    return !(x > -wholeFrom && x < wholeFrom);
}
}  // namespace rounding_detail

// The largest whole number not above x.
constexpr double floorToWhole(double x) {
    if (rounding_detail::needsNoRounding(x)) {
        return x;
    }
    const double truncated = static_cast<double>(static_cast<int64_t>(x));
    return truncated > x ? truncated - 1 : truncated;
}

// The nearest whole number; a half goes to the even neighbour.
constexpr double roundHalfEven(double x) {
    if (rounding_detail::needsNoRounding(x)) {
        return x;
    }
    const double below = floorToWhole(x);
    const double fraction = x - below;
    if (fraction > 0.5) {
        return below + 1;
    }
    if (fraction < 0.5) {
        return below;
    }
    const bool belowIsEven = floorToWhole(below / 2) * 2 == below;
    return belowIsEven ? below : below + 1;
}
