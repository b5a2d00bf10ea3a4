/*
 * Checks the texts made from integers: plain numbers with a sign position, and hex and decimal
 * numbers padded with zeros. Each table row goes through the formatter under test, and str turns
 * the resulting Text into a string for the comparison.
 */
#include "format/number_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The length bounds the copy, so the bytes need no terminator.
std::string str(const Text& text) {
    return std::string(text.bytes, text.length);
}

struct NumberTextCase {
    int64_t value;
    const char* number;
    const char* item;
    const char* trimmed;
};

// A number that isn't negative has a blank where the minus would stand; the item form adds a blank
// behind, and the trimmed form drops the one in front. INT64_MIN is the hard case, since its
// magnitude does not fit in int64_t.
TEST(NumberTexts, SignPositionDigitsAndItemBlank) {
    const NumberTextCase cases[] = {
        {4, " 4", " 4 ", "4"},
        {0, " 0", " 0 ", "0"},
        {-1, "-1", "-1 ", "-1"},
        {61, " 61", " 61 ", "61"},
        {1000000, " 1000000", " 1000000 ", "1000000"},
        {-32768, "-32768", "-32768 ", "-32768"},
        {2147483647, " 2147483647", " 2147483647 ", "2147483647"},
        {INT64_MIN, "-9223372036854775808", "-9223372036854775808 ", "-9223372036854775808"},
    };
    for (const NumberTextCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(str(numberText(c.value)), c.number);
        EXPECT_EQ(str(numberItemText(c.value)), c.item);
        EXPECT_EQ(str(trimmedNumberText(c.value)), c.trimmed);
    }
}

TEST(NumberTexts, RetryQuestionUsesTheUntrimmedText) {
    // The number brings its own leading blank, so the words before it must end without one.
    EXPECT_EQ(str(Text("E/A-Fehler").append(numberText(61)).append(". Wiederholen?")),
              "E/A-Fehler 61. Wiederholen?");
}

struct PaddedCase {
    int64_t value;
    int16_t width;
    const char* text;
};

// Negative values show their low 16 bits: 0xABCD - 65536 is -21555 and gives "ABCD". Width 0 pads
// nothing and cuts nothing.
TEST(FormatHexPadded, UpperCaseDigitsOfTheUnsignedWordPaddedWithZeros) {
    const PaddedCase cases[] = {
        {128, 2, "80"},  {0, 2, "00"},      {5, 4, "0005"},      {-1, 4, "FFFF"},
        {255, 2, "FF"},  {4096, 4, "1000"}, {-32768, 4, "8000"}, {0xABCD - 65536, 4, "ABCD"},
        {0x1F, 0, "1F"},
    };
    for (const PaddedCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(str(formatHexPadded(static_cast<int32_t>(c.value), c.width)), c.text);
    }
}

// The width is a minimum, so 123 at width 2 stays "123".
TEST(FormatDecimalPadded, TrimmedDigitsPaddedWithZeros) {
    const PaddedCase cases[] = {
        {96, 12, "000000000096"},
        {0, 12, "000000000000"},
        {4294967295, 12, "004294967295"},
        {7, 2, "07"},
        {2005, 4, "2005"},
        {123, 2, "123"},
    };
    for (const PaddedCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(str(formatDecimalPadded(c.value, c.width)), c.text);
    }
}

}  // namespace
