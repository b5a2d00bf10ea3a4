/*
 * Checks decimalDigitsOf against the C library: a double goes through both, each result is written
 * in "%.15e" notation, and the two strings must be equal. Comparison carries the mismatch count
 * through a whole test, which asserts at its end that the count is still zero. Edge values, powers
 * of two and ten with their neighbours, and random values all take this path. Infinities and NaN
 * are left out of it and have a test of their own.
 */
#include "format/decimal_digits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// The digits as the C library writes them with "%.15e", e.g. "-1.234...e+05".
std::string libraryDigits(double value) {
    // The longest text, such as that of -DBL_MAX, has 23 characters plus the terminator, so 40
    // bytes hold every finite value.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15e", value);
    return buffer;
}

std::string ourDigits(double value) {
    const DecimalDigits d = decimalDigitsOf(value);
    std::string text = d.negative ? "-" : "";
    for (int16_t k = 0; k < significantDigits; ++k) {
        text += static_cast<char>('0' + d.digits[k]);
        if (k == 0) {
            text += '.';
        }
    }
    char exponent[8];
    // The sign is written apart from the magnitude so that "%02d" pads as the library does: 5
    // becomes "e+05" and -324 becomes "e-324".
    std::snprintf(exponent, sizeof exponent, "e%c%02d", d.exponent < 0 ? '-' : '+',
                  std::abs(d.exponent));
    return text + exponent;
}

double fromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Counts mismatches and reports the first few.
struct Comparison {
    int failures = 0;
    void check(double value) {
        // The library writes words such as "inf" or "nan" here, which have no digits to compare.
        if (!std::isfinite(value)) {
            return;
        }
        const std::string expected = libraryDigits(value);
        const std::string actual = ourDigits(value);
        // The count rises only on a mismatch, and it goes on rising after the tenth, when the
        // messages stop.
        if (expected != actual && ++failures <= 10) {
            ADD_FAILURE() << "value bits " << std::hex << std::bit_cast<uint64_t>(value)
                          << ": expected " << expected << ", got " << actual;
        }
    }
};

TEST(DecimalDigits, MatchesTheLibraryForEdgeValues) {
    Comparison comparison;
    // A tie such as 1000000000000001.5 has 17 digits; cut to 16 it becomes 1000000000000002, while
    // 1000000000000000.5 goes down to 1000000000000000.
    const double values[] = {0.0, -0.0, 1.0, -1.0, 0.1, 2.675, 149.05062103271484, 0.00097608566,
                             // Exact ties at the 17th digit: to even.
                             1000000000000000.5, 1000000000000001.5, 9999999999999999.5,
                             4503599627370497.5,
                             // Rounding up into a new leading digit.
                             9999999999999999.0, 99999999999999995.0, 0.99999999999999995, DBL_MAX,
                             -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN,
                             fromBits(0x000FFFFFFFFFFFFFull),  // largest subnormal
                             fromBits(0x0000000000000003ull), static_cast<double>(FLT_MAX),
                             static_cast<double>(FLT_MIN), static_cast<double>(FLT_TRUE_MIN)};
    for (double value : values) {
        comparison.check(value);
    }
    // The exponents run from the smallest subnormal, 2^-1074, to the highest binade, 2^1023. The
    // neighbours matter because the spacing of doubles changes at a power of two.
    for (int e = -1074; e <= 1023; ++e) {
        comparison.check(std::ldexp(1.0, e));
        comparison.check(std::nextafter(std::ldexp(1.0, e), 0.0));
        comparison.check(std::nextafter(std::ldexp(1.0, e), INFINITY));
    }
    // The decimal exponent changes right at these values. pow need not be exact, since both sides
    // are given the same double.
    for (int e = -323; e <= 308; ++e) {
        const double power = std::pow(10.0, e);
        comparison.check(power);
        comparison.check(std::nextafter(power, 0.0));
        comparison.check(std::nextafter(power, INFINITY));
    }
    EXPECT_EQ(comparison.failures, 0);
}

TEST(DecimalDigits, MatchesTheLibraryForRandomValues) {
    // The fixed seed repeats the same bit patterns on every run, so a failure can be reproduced.
    std::mt19937_64 random(20270101);
    Comparison comparison;
    for (int i = 0; i < 200000; ++i) {
        // Random bits reach all exponents, subnormals included; the few infinities and NaNs among
        // them are skipped by check.
        comparison.check(fromBits(random()));
    }
    // Floats widened to double, as the pictures receive them.
    for (int i = 0; i < 50000; ++i) {
        float single;
        const uint32_t bits = static_cast<uint32_t>(random());
        std::memcpy(&single, &bits, sizeof single);
        comparison.check(static_cast<double>(single));
    }
    // Values spread evenly over the magnitudes the program shows.
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-20, 20);
    for (int i = 0; i < 100000; ++i) {
        comparison.check(mantissa(random) * std::pow(10.0, exponent(random)));
    }
    EXPECT_EQ(comparison.failures, 0);
}

// The digits array is filled with zeros and the exponent is 0, so a caller can lay out such a
// value like a zero. The sign is not checked.
TEST(DecimalDigits, NonFiniteValuesGiveZeroDigits) {
    for (double value : {INFINITY, -INFINITY, NAN}) {
        const DecimalDigits d = decimalDigitsOf(value);
        EXPECT_EQ(d.exponent, 0);
        for (uint8_t digit : d.digits) {
            EXPECT_EQ(digit, 0);
        }
    }
}

}  // namespace
