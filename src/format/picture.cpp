/*
 * Lays numbers into the # fields of a picture and copies the characters between them.
 * renderPicture walks the picture, measures each field and turns its value into a RoundedNumber,
 * from an integer directly or from a double through its 16 decimal digits. layField then writes
 * either kind by asking for the digit at each power of ten, so that it needs no knowledge of where
 * the number came from.
 */
#include "format/picture.h"

#include "format/decimal_digits.h"

namespace {
constexpr char digitPosition = '#';
constexpr char decimalPoint = '.';
constexpr char overflowMark = '%';
constexpr uint8_t roundingDigit = 5;
constexpr int16_t maximumIntegerDigits = 19;  // of an int64_t

// A value rounded to the decimals of its field: digits[0] has the weight
// 10^topWeight, each further digit one power less; every other weight holds 0.
struct RoundedNumber {
    bool negative = false;
    bool zero = true;
    uint8_t digits[maximumIntegerDigits] = {};
    int16_t count = 0;
    int16_t topWeight = 0;

    // Weights outside the stored digits read as 0. This fills the decimals of an integer, so 5 in
    // "#.##" becomes "5.00".
    uint8_t digitAt(int16_t weight) const {
        const int16_t index = static_cast<int16_t>(topWeight - weight);
        return index >= 0 && index < count ? digits[index] : 0;
    }
};

// Zero ends with no digits, topWeight -1 and `zero` set; layField supplies its "0".
RoundedNumber integerNumber(int64_t value) {
    RoundedNumber number;
    number.negative = value < 0;
    // Negating in unsigned arithmetic keeps the most negative value exact.
    uint64_t magnitude =
        number.negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    uint8_t reversed[maximumIntegerDigits];
    while (magnitude != 0) {
        reversed[number.count++] = static_cast<uint8_t>(magnitude % 10);
        magnitude /= 10;
    }
    for (int16_t i = 0; i < number.count; ++i) {
        number.digits[i] = reversed[number.count - 1 - i];
    }
    number.zero = number.count == 0;
    number.topWeight = static_cast<int16_t>(number.count - 1);
    return number;
}

// The 16 significant digits, rounded half up in magnitude to `decimals`.
RoundedNumber realNumber(double value, int16_t decimals) {
    const DecimalDigits exact = decimalDigitsOf(value);
    RoundedNumber number;
    number.negative = exact.negative;
    number.topWeight = exact.exponent;
    // Digits of weight 10^-decimals and above are kept.
    const int16_t kept = static_cast<int16_t>(exact.exponent + decimals + 1);
    // A negative `kept` means that even the first digit lies below the rounding position, as for
    // 0.0004 with two decimals (-4 + 2 + 1 = -1): nothing is kept and nothing rounded up.
    number.count = kept < 0 ? 0 : (kept > significantDigits ? significantDigits : kept);
    for (int16_t i = 0; i < number.count; ++i) {
        number.digits[i] = exact.digits[i];
    }
    const bool roundUp =
        kept >= 0 && kept < significantDigits && exact.digits[kept] >= roundingDigit;
    if (roundUp) {
        // With 9.996 and two decimals the kept digits 9, 9, 9 turn to zeros, then to 1, 0, 0 with
        // topWeight 1: 10.00. The missing last decimal reads as 0 through digitAt.
        int16_t i = static_cast<int16_t>(number.count - 1);
        while (i >= 0 && number.digits[i] == 9) {
            number.digits[i--] = 0;
        }
        if (i >= 0) {
            ++number.digits[i];
        } else {
            // All nines (or no kept digit at all): one unit of the next power.
            number.topWeight =
                static_cast<int16_t>(number.count == 0 ? -decimals : number.topWeight + 1);
            number.digits[0] = 1;
            // Raised only now, because topWeight above depends on the count still being 0. 0.007
            // with two decimals comes this way: no digit kept, first digit 7, result 1 at weight
            // -2, which is 0.01.
            if (number.count == 0) {
                number.count = 1;
            }
        }
    }
    // Judged after rounding, since layField bases the sign and the number of integer digits on it.
    for (int16_t i = 0; i < number.count; ++i) {
        if (number.digits[i] != 0) {
            number.zero = false;
        }
    }
    return number;
}

void appendIntegerDigits(Text& out, const RoundedNumber& number, int16_t integerDigits) {
    for (int16_t weight = static_cast<int16_t>(integerDigits - 1); weight >= 0; --weight) {
        out.append(static_cast<char>('0' + number.digitAt(weight)));
    }
}

void layField(Text& out, const RoundedNumber& number, int16_t integerPositions, int16_t decimals) {
    // Values below 1 have no integer digits of their own; the 0 before the point is added only
    // where a position is free.
    const int16_t integerDigits =
        !number.zero && number.topWeight >= 0 ? static_cast<int16_t>(number.topWeight + 1) : 0;
    // A value that rounds to zero shows no sign: -0.0004 with three decimals
    // is "0.000", as its magnitude is shown, never "-0.000".
    const bool minus = number.negative && !number.zero;
    const int16_t needed = static_cast<int16_t>(integerDigits + (minus ? 1 : 0));
    // A number too wide for its field is written in full behind the mark, and the text grows: 1234
    // in "###" gives "%1234".
    if (needed > integerPositions) {
        out.append(overflowMark);
        if (minus) {
            out.append('-');
        }
        appendIntegerDigits(out, number, integerDigits);
    } else {
        int16_t blanks = static_cast<int16_t>(integerPositions - needed);
        // The zero takes the place of one blank. 0.5 in "##.#" gives " 0.5", whereas -0.5 in
        // "#.##" needs its only position for the sign and gives "-.50".
        const bool leadingZero = integerDigits == 0 && blanks > 0;
        if (leadingZero) {
            --blanks;
        }
        for (; blanks > 0; --blanks) {
            out.append(' ');
        }
        if (minus) {
            out.append('-');
        }
        if (leadingZero) {
            out.append('0');
        }
        appendIntegerDigits(out, number, integerDigits);
    }
    if (decimals > 0) {
        out.append(decimalPoint);
        for (int16_t weight = -1; weight >= -decimals; --weight) {
            out.append(static_cast<char>('0' + number.digitAt(weight)));
        }
    }
}

// Counts the # characters in a row from `from`; 0 at the end of the picture or at another
// character.
int16_t positionsFrom(const Text& picture, int16_t from) {
    int16_t end = from;
    while (end < picture.length && picture.bytes[end] == digitPosition) {
        ++end;
    }
    return static_cast<int16_t>(end - from);
}
}  // namespace

Text renderPicture(const Text& picture, const PictureValue* values, int16_t count) {
    Text out;
    int16_t next = 0;
    int16_t position = 0;
    bool hasField = false;
    for (;;) {
        if (position >= picture.length) {
            // More values than fields: the picture starts again.
            if (hasField && next < count) {
                position = 0;
                continue;
            }
            break;
        }
        if (picture.bytes[position] != digitPosition) {
            out.append(picture.bytes[position++]);
            continue;
        }
        // Out of values: the text ends at the first unfilled field, after the characters before
        // it. "## / ##" with the single value 5 gives " 5 / ".
        if (next >= count) {
            break;
        }
        hasField = true;
        const int16_t integerPositions = positionsFrom(picture, position);
        position = static_cast<int16_t>(position + integerPositions);
        int16_t decimals = 0;
        if (position < picture.length && picture.bytes[position] == decimalPoint) {
            decimals = positionsFrom(picture, static_cast<int16_t>(position + 1));
            // A point with no # behind it is not part of the field. The position stays on it, and
            // the next round copies it as an ordinary character.
            if (decimals > 0) {
                position = static_cast<int16_t>(position + 1 + decimals);
            }
        }
        const PictureValue& value = values[next++];
        layField(out,
                 value.integral ? integerNumber(value.integer) : realNumber(value.real, decimals),
                 integerPositions, decimals);
    }
    return out;
}
