/*
 * Finds the 16 significant decimal digits of a double with integer arithmetic alone, so that no
 * floating-point rounding enters. The value is split into mantissa and binary exponent and set up
 * as a fraction of two big integers. That fraction is scaled by powers of ten until one digit
 * stands before the point, then divided out digit by digit through repeated subtraction. The
 * helpers change their first operand in place and leave no zero limb on top, because compare
 * judges by length first.
 */
#include "format/decimal_digits.h"

namespace {
// The largest intermediate stays below ten times the denominator of the
// smallest numbers, 2^1074: about 1080 bits. Two limbs spare.
constexpr int16_t limbCapacity = 36;
constexpr int16_t limbBits = 32;

// A non-negative integer of up to limbCapacity 32-bit limbs, lowest first.
struct BigNumber {
    // Limbs from `used` upwards are uninitialised, so an index has to be checked against `used`
    // before a limb is read.
    uint32_t limbs[limbCapacity];
    int16_t used = 0;  // the top used limb is non-zero
};

// Zero is the number with no limbs at all.
void setSmall(BigNumber& number, uint64_t value) {
    number.used = 0;
    while (value != 0) {
        number.limbs[number.used++] = static_cast<uint32_t>(value);
        value >>= limbBits;
    }
}

// The factor must not be 0, which would leave zero limbs on top. The largest product plus carry
// still fits 64 bits.
void multiplySmall(BigNumber& number, uint32_t factor) {
    uint32_t carry = 0;
    for (int16_t i = 0; i < number.used; ++i) {
        const uint64_t product = static_cast<uint64_t>(number.limbs[i]) * factor + carry;
        number.limbs[i] = static_cast<uint32_t>(product);
        carry = static_cast<uint32_t>(product >> limbBits);
    }
    if (carry != 0 && number.used < limbCapacity) {
        number.limbs[number.used++] = carry;
    }
}

// Takes powers from 0 upwards in steps of nine, as 10^9 is the largest power in a limb: 20 becomes
// 10^9, 10^9 and 10^2.
void multiplyPowerOfTen(BigNumber& number, int16_t power) {
    constexpr uint32_t powersOfTen[] = {1,      10,      100,      1000,      10000,
                                        100000, 1000000, 10000000, 100000000, 1000000000};
    constexpr int16_t largestPower = 9;
    for (; power > largestPower; power -= largestPower) {
        multiplySmall(number, powersOfTen[largestPower]);
    }
    multiplySmall(number, powersOfTen[power]);
}

void shiftLeft(BigNumber& number, int16_t bits) {
    if (number.used == 0) {
        return;
    }
    const int16_t limbShift = static_cast<int16_t>(bits / limbBits);
    const int16_t bitShift = static_cast<int16_t>(bits % limbBits);
    // One limb more than the whole-limb shift, for bits pushed out of the top; the loop at the end
    // trims it if it stays zero.
    int16_t used = static_cast<int16_t>(number.used + limbShift + 1);
    if (used > limbCapacity) {
        used = limbCapacity;
    }
    // Runs from the top down because each limb is built from lower or equal positions, which must
    // still hold their old values.
    for (int16_t i = static_cast<int16_t>(used - 1); i >= 0; --i) {
        const int16_t from = static_cast<int16_t>(i - limbShift);
        const uint32_t high = from >= 0 && from < number.used ? number.limbs[from] : 0;
        const uint32_t low = from >= 1 && from - 1 < number.used ? number.limbs[from - 1] : 0;
        // Shifting a 32-bit limb by 32 is undefined, so a shift by whole limbs takes its own
        // branch.
        number.limbs[i] =
            bitShift == 0 ? high : (high << bitShift) | (low >> (limbBits - bitShift));
    }
    number.used = used;
    while (number.used > 0 && number.limbs[number.used - 1] == 0) {
        --number.used;
    }
}

int16_t compare(const BigNumber& a, const BigNumber& b) {
    if (a.used != b.used) {
        return a.used < b.used ? -1 : 1;
    }
    for (int16_t i = static_cast<int16_t>(a.used - 1); i >= 0; --i) {
        if (a.limbs[i] != b.limbs[i]) {
            return a.limbs[i] < b.limbs[i] ? -1 : 1;
        }
    }
    return 0;
}

// a -= b, for a >= b.
void subtract(BigNumber& a, const BigNumber& b) {
    uint32_t borrow = 0;
    for (int16_t i = 0; i < a.used; ++i) {
        // 64 bits wide, because a full limb plus the borrow reaches 2^32.
        const uint64_t taken = static_cast<uint64_t>(i < b.used ? b.limbs[i] : 0) + borrow;
        borrow = a.limbs[i] < taken ? 1 : 0;
        a.limbs[i] = static_cast<uint32_t>(a.limbs[i] - taken);
    }
    while (a.used > 0 && a.limbs[a.used - 1] == 0) {
        --a.used;
    }
}
}  // namespace

DecimalDigits decimalDigitsOf(double value) {
    constexpr int16_t mantissaBits = 52;
    constexpr int16_t exponentMask = 0x7FF;
    constexpr int16_t exponentBias = 1075;  // with the mantissa taken as an integer
    constexpr int16_t decimalBase = 10;

    uint64_t bits = 0;
    __builtin_memcpy(&bits, &value, sizeof bits);
    DecimalDigits result;
    // Set before the early returns, so -0.0 comes back as negative with all digits 0.
    result.negative = (bits >> 63) != 0;
    const int16_t storedExponent = static_cast<int16_t>((bits >> mantissaBits) & exponentMask);
    uint64_t mantissa = bits & ((static_cast<uint64_t>(1) << mantissaBits) - 1);
    if (storedExponent == exponentMask) {
        return result;
    }
    int16_t binaryExponent = static_cast<int16_t>(1 - exponentBias);  // subnormal
    if (storedExponent != 0) {
        // Normal numbers leave their leading 1 unstored. For 1.0 the stored exponent is 1023,
        // giving mantissa 2^52 and binary exponent -52.
        mantissa |= static_cast<uint64_t>(1) << mantissaBits;
        binaryExponent = static_cast<int16_t>(storedExponent - exponentBias);
    }
    if (mantissa == 0) {
        return result;
    }

    // value = numerator / denominator * 10^exponent; first a guess from the
    // binary exponent (78913 / 2^18 is just below log10(2)), then corrected
    // so that 1 <= numerator / denominator < 10.
    int16_t topBit = mantissaBits;
    // Ends because the mantissa is known to be non-zero here.
    while ((mantissa >> topBit) == 0) {
        --topBit;
    }
    // For 1000 the top bit has weight 2^9, and 9 * 78913 >> 18 gives 2. The quotient is then 10,
    // so the second loop below raises the exponent to 3.
    int16_t exponent =
        static_cast<int16_t>((static_cast<int32_t>(topBit + binaryExponent) * 78913) >> 18);
    BigNumber numerator;
    BigNumber denominator;
    setSmall(numerator, mantissa);
    setSmall(denominator, 1);
    if (binaryExponent > 0) {
        shiftLeft(numerator, binaryExponent);
    } else {
        shiftLeft(denominator, static_cast<int16_t>(-binaryExponent));
    }
    // A negative power goes to the numerator as a positive one, which keeps both sides integers.
    if (exponent > 0) {
        multiplyPowerOfTen(denominator, exponent);
    } else {
        multiplyPowerOfTen(numerator, static_cast<int16_t>(-exponent));
    }
    // Mends a guess that is too high; the loop after it mends one that is too low.
    while (compare(numerator, denominator) < 0) {
        multiplySmall(numerator, decimalBase);
        --exponent;
    }
    BigNumber tenfold = denominator;
    multiplySmall(tenfold, decimalBase);
    while (compare(numerator, tenfold) >= 0) {
        denominator = tenfold;
        multiplySmall(tenfold, decimalBase);
        ++exponent;
    }

    // On entry to each round the numerator is below ten times the denominator, so the subtractions
    // stop at 9 or earlier and leave a remainder below the denominator.
    for (int16_t k = 0; k < significantDigits; ++k) {
        uint8_t digit = 0;
        while (compare(numerator, denominator) >= 0) {
            subtract(numerator, denominator);
            ++digit;
        }
        result.digits[k] = digit;
        // The last remainder stays unscaled, as the rounding compares it with this same
        // denominator.
        if (k + 1 < significantDigits) {
            multiplySmall(numerator, decimalBase);
        }
    }

    // The remainder against half the denominator decides; an exact half
    // rounds to the even digit.
    multiplySmall(numerator, 2);
    const int16_t half = compare(numerator, denominator);
    const uint8_t last = result.digits[significantDigits - 1];
    if (half > 0 || (half == 0 && last % 2 != 0)) {
        int16_t k = significantDigits - 1;
        // Carries through trailing nines. If all 16 are nines they become zeros, and the value
        // turns into 1 at the next higher exponent.
        while (k >= 0 && result.digits[k] == decimalBase - 1) {
            result.digits[k--] = 0;
        }
        if (k >= 0) {
            ++result.digits[k];
        } else {
            result.digits[0] = 1;
            ++exponent;
        }
    }
    result.exponent = exponent;
    return result;
}
