/*
 * Builds its number texts around one digit routine: the sign is split off, the magnitude is
 * written in base 10 or 16, and sign, blank or leading zeros are put around it.
 */
#include "format/number_format.h"

namespace {
// The digits of a magnitude in base 10 or 16, upper-case, without leading zeros.
Text digitsOf(uint64_t magnitude, uint8_t base = 10) {
    constexpr char digitCharacters[] = "0123456789ABCDEF";
    // Room for the largest 64-bit magnitude, 18446744073709551615, with its 20 digits.
    char reversed[20];
    int16_t count = 0;
    // Tests at the end so that 0 still yields one digit.
    do {
        reversed[count++] = digitCharacters[magnitude % base];
        magnitude /= base;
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

// Never shortens: at width 2, 7 becomes "07" but 1234 stays "1234".
Text padded(const Text& digits, int16_t width) {
    Text result;
    for (int16_t i = digits.length; i < width; ++i) {
        result.append('0');
    }
    return result.append(digits);
}
}  // namespace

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
    constexpr uint8_t hexadecimal = 16;
    // The cast keeps the low 16 bits, so -1 gives "FFFF".
    return padded(digitsOf(static_cast<uint16_t>(value), hexadecimal), width);
}

Text formatDecimalPadded(int64_t value, int16_t width) {
    return padded(trimmedNumberText(value), width);
}
