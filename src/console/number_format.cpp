/*
 * Turns integers into console text: signed numbers with or without a place for the sign, and
 * zero-padded decimal or hexadecimal fields. Digits come off the low end first, so they collect in
 * a small reversed buffer and are copied out backwards. Padding comes last and never shortens a
 * number that is wider than its field.
 */
#include "console/number_format.h"

namespace {
// The decimal digits of a magnitude, without leading zeros.
Text digitsOf(uint64_t magnitude) {
    // The largest 64-bit magnitude, 18446744073709551615, has exactly 20 digits.
    char reversed[20];
    int16_t count = 0;
    // Testing after the division gives zero its one digit.
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    Text digits;
    while (count > 0) {
        digits.append(reversed[--count]);
    }
    return digits;
}

uint64_t magnitudeOf(int64_t value) {
    // Negating in unsigned arithmetic keeps the most negative value exact.
    return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

Text padded(const Text& digits, int16_t width) {
    Text result;
    for (int16_t i = digits.length; i < width; ++i) {
        result.append('0');
    }
    return result.append(digits);
}
}  // namespace

// A blank stands in the sign's place for zero and above: 42 gives " 42", -7 gives "-7".
Text numberText(int64_t value) {
    Text result;
    result.append(value < 0 ? '-' : ' ');
    return result.append(digitsOf(magnitudeOf(value)));
}

Text numberItemText(int64_t value) {
    return numberText(value).append(' ');
}

Text trimmedNumberText(int64_t value) {
    Text result;
    if (value < 0) {
        result.append('-');
    }
    return result.append(digitsOf(magnitudeOf(value)));
}

Text formatHexPadded(int32_t value, int16_t width) {
    constexpr char hexDigits[] = "0123456789ABCDEF";
    // Only the low 16 bits count, so four digits are enough: -1 gives "FFFF".
    uint16_t word = static_cast<uint16_t>(value);
    char reversed[4];
    int16_t count = 0;
    do {
        reversed[count++] = hexDigits[word & 0xF];
        word = static_cast<uint16_t>(word >> 4);
    } while (word != 0);
    Text digits;
    while (count > 0) {
        digits.append(reversed[--count]);
    }
    return padded(digits, width);
}

Text formatDecimalPadded(int64_t value, int16_t width) {
    return padded(trimmedNumberText(value), width);
}
