#include "platform/dos/long_division.h"

uint64_t divideUnsigned(uint64_t dividend, uint64_t divisor, uint64_t& remainder) {
    if ((divisor >> 32) == 0) {
        // Two hardware divisions; the second cannot overflow, as its high
        // half is the remainder of the first.
        const auto d = static_cast<uint32_t>(divisor);
        const auto high = static_cast<uint32_t>(dividend >> 32);
        uint32_t low = static_cast<uint32_t>(dividend);
        const uint32_t highQuotient = high / d;
        uint32_t rest = high % d;
        asm("divl %[d]" : "+a"(low), "+d"(rest) : [d] "rm"(d));
        remainder = rest;
        return (static_cast<uint64_t>(highQuotient) << 32) | low;
    }
    // A wider divisor leaves a quotient of at most 32 bits: long division
    // bit by bit, the divisor first shifted up to the dividend's size.
    uint64_t rest = dividend;
    uint64_t quotient = 0;
    int shift = 0;
    while ((divisor << 1) > divisor && (divisor << 1) <= rest) {
        divisor <<= 1;
        ++shift;
    }
    for (; shift >= 0; --shift) {
        quotient <<= 1;
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= 1;
        }
        divisor >>= 1;
    }
    remainder = rest;
    return quotient;
}

int64_t divideSigned(int64_t dividend, int64_t divisor, int64_t& remainder) {
    const bool negativeDividend = dividend < 0;
    const bool negativeQuotient = negativeDividend != (divisor < 0);
    const uint64_t n =
        negativeDividend ? 0 - static_cast<uint64_t>(dividend) : static_cast<uint64_t>(dividend);
    const uint64_t d =
        divisor < 0 ? 0 - static_cast<uint64_t>(divisor) : static_cast<uint64_t>(divisor);
    uint64_t rest = 0;
    const uint64_t quotient = divideUnsigned(n, d, rest);
    remainder = static_cast<int64_t>(negativeDividend ? 0 - rest : rest);
    return static_cast<int64_t>(negativeQuotient ? 0 - quotient : quotient);
}
