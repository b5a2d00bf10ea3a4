/*
 * Compares divideUnsigned and divideSigned with the compiler's own operators over pairs of values
 * from one list. Each function returns the quotient and hands the remainder back through its third
 * argument, so both are checked for every pair.
 */
#include "platform/dos/long_division.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {
// Values at the edges of the 32-bit steps and of the 64-bit range.
std::vector<uint64_t> edgeValues() {
    std::vector<uint64_t> values = {1, 2, 3, 10, 512, 4096, 0xFFFF, 0x10000};
    for (int shift : {31, 32, 33, 62, 63}) {
        const uint64_t power = uint64_t{1} << shift;
        values.insert(values.end(), {power - 1, power, power + 1});
    }
    values.insert(values.end(), {0xFFFFFFFFull, 0x1'0000'0001ull, 0x8000'0000'0000'0001ull,
                                 0xFFFF'FFFF'FFFF'FFFFull, 12345678901234567ull});
    return values;
}

TEST(LongDivision, UnsignedMatchesTheMachinesDivision) {
    std::vector<uint64_t> values = edgeValues();
    // The fixed seed makes each run use the same values, so a failure can be repeated.
    std::mt19937_64 random(20261223);
    for (int i = 0; i < 200; ++i) {
        // Every width of divisor and dividend.
        values.push_back(random() >> (random() % 64));
    }
    values.push_back(0);
    for (uint64_t dividend : values) {
        for (uint64_t divisor : values) {
            // Zero is kept as a dividend but skipped as a divisor, since the reference division is
            // undefined for it. A random value shifted far enough can be zero too.
            if (divisor == 0) {
                continue;
            }
            uint64_t remainder = 0;
            const uint64_t quotient = divideUnsigned(dividend, divisor, remainder);
            ASSERT_EQ(quotient, dividend / divisor) << dividend << " / " << divisor;
            ASSERT_EQ(remainder, dividend % divisor) << dividend << " % " << divisor;
        }
    }
}

TEST(LongDivision, SignedTruncatesTowardZero) {
    std::vector<int64_t> values;
    for (uint64_t value : edgeValues()) {
        // Halving brings the value into the signed range, so negating it cannot overflow. The
        // smallest int64_t has no positive counterpart and is added by itself.
        const auto v = static_cast<int64_t>(value >> 1);
        values.insert(values.end(), {v, -v});
    }
    values.insert(values.end(), {0, std::numeric_limits<int64_t>::min()});
    for (int64_t dividend : values) {
        for (int64_t divisor : values) {
            if (divisor == 0 ||
                (dividend == std::numeric_limits<int64_t>::min() && divisor == -1)) {
                continue;
            }
            int64_t remainder = 0;
            const int64_t quotient = divideSigned(dividend, divisor, remainder);
            ASSERT_EQ(quotient, dividend / divisor) << dividend << " / " << divisor;
            // The remainder takes the sign of the dividend: -5 / 256 gives 0 with remainder -5,
            // where rounding down would give -1 and 251.
            ASSERT_EQ(remainder, dividend % divisor) << dividend << " % " << divisor;
        }
    }
}
}  // namespace
