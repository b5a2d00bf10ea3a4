// The exact decimal digits of a double.
#pragma once

#include <cstdint>

inline constexpr int16_t significantDigits = 16;

// A double written as d0.d1d2...d15 times 10^exponent: the 16 significant
// digits of its exact binary value, rounded to nearest with ties to even.
struct DecimalDigits {
    bool negative = false;
    // Each 0..9; digits[0] is 1..9 unless the value is zero (then all are 0
    // and the exponent is 0).
    uint8_t digits[significantDigits] = {};
    int16_t exponent = 0;
};

// Works for every finite double, subnormals included. Infinities and NaN are
// not numbers the program shows; they give the digits of zero.
DecimalDigits decimalDigitsOf(double value);
