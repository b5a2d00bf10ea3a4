/*
 * Checks renderPicture, which lays a list of values into a picture whose "#" runs are number
 * fields and whose other characters are literals. Each PictureCase holds the picture, its values
 * and the exact expected text, and one parameterised test runs them all. The suites differ only in
 * their tables: pictures of the program, rounding, signs and zero, overflow, and the matching of
 * fields to values.
 */
#include "format/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string str(const Text& text) {
    return std::string(text.bytes, text.length);
}

Text textOf(const char* ascii) {
    Text text;
    return text.appendBytes(ascii, std::char_traits<char>::length(ascii));
}

struct PictureCase {
    const char* picture;
    std::vector<PictureValue> values;
    const char* rendered;
};

// GoogleTest finds this function by its name and the argument's type, and then names a failing
// case by its picture instead of dumping the bytes of the struct.
void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << '"' << c.picture << '"';
}

class RenderPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(RenderPicture, LaysTheValuesIntoTheFields) {
    const PictureCase& c = GetParam();
    // An empty vector may return a null pointer from data(), so the count of 0 has to keep the
    // renderer from reading a value.
    EXPECT_EQ(str(renderPicture(textOf(c.picture), c.values.data(),
                                static_cast<int16_t>(c.values.size()))),
              c.rendered);
}

using V = std::vector<PictureValue>;
// The cast makes the value enter the list as int16_t; a bare literal would be an int.
constexpr int16_t i16(int v) {
    return static_cast<int16_t>(v);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(ProgramPictures, RenderPicture, testing::Values(
    PictureCase{"#####", V{i16(4)}, "    4"},
    PictureCase{"#####", V{i16(0)}, "    0"},
    PictureCase{"#####", V{i16(100)}, "  100"},
    PictureCase{"#####", V{i16(-7)}, "   -7"},
    PictureCase{"###.## %", V{37.5}, " 37.50 %"},
    PictureCase{"###.## %", V{0.0}, "  0.00 %"},
    PictureCase{"###.## %", V{100.0}, "100.00 %"},
    // 2.67499999999999982... is 2.675 at 16 digits, which rounds up.
    PictureCase{"###.## %", V{2.675}, "  2.68 %"},
    PictureCase{"######h##m##.#s", V{1.0f, 2.0f, 5.4f}, "     1h 2m 5.4s"},
    PictureCase{"######h##m##.#s", V{0.0f, 0.0f, 0.0f}, "     0h 0m 0.0s"},
    PictureCase{"######h##m##.#s", V{12.0f, 34.0f, 56.75f}, "    12h34m56.8s"},
    PictureCase{"#######.### MB/s", V{12.5f}, "     12.500 MB/s"},
    PictureCase{"#######.### MB/s", V{0.0004f}, "      0.000 MB/s"},
    PictureCase{"Anz. Fehler:###########", V{int32_t{1}}, "Anz. Fehler:          1"},
    PictureCase{"############### ########   ", V{int32_t{1000000}, i16(512)},
                "        1000000      512   "},
    PictureCase{"######.### GB ", V{149.05062103271484}, "   149.051 GB "},
    PictureCase{"Gesamtkapazitaet:######.### GB", V{149.05062103271484},
                "Gesamtkapazitaet:   149.051 GB"},
    PictureCase{"Gesamtkapazitaet:######.### GB", V{0.00097608566},
                "Gesamtkapazitaet:     0.001 GB"}));

// Halves go away from zero at the last place of the field: 0.125 gives "0.13", where rounding to
// even would give "0.12". A carry may add a digit, as 9.96 does in "##.#" when it becomes "10.0".
// The value is first brought to 16 digits, with ties to even, which is why 1e15 + 0.5 ends in 0
// and not in 1.
INSTANTIATE_TEST_SUITE_P(Rounding, RenderPicture, testing::Values(
    PictureCase{"###.##", V{12.345}, " 12.35"},
    PictureCase{"#.##", V{0.125}, "0.13"},
    PictureCase{"##.#", V{59.96}, "60.0"},
    PictureCase{"##.#", V{9.96}, "10.0"},
    PictureCase{"###", V{99.5}, "100"},
    PictureCase{"##.##", V{-12.345}, "%-12.35"},
    PictureCase{"###.##", V{-12.345}, "-12.35"},
    PictureCase{"#.###", V{0.0005}, "0.001"},
    PictureCase{"#.###", V{0.00049999}, "0.000"},
    PictureCase{"####", V{1e15 + 0.5}, "%1000000000000000"},
    PictureCase{"##.##", V{int32_t{7}}, " 7.00"},
    PictureCase{"#.#", V{1e-300}, "0.0"}));

// The minus takes one of the positions before the point. With "##.#" there is room for it and the
// zero, "-0.5"; with "#.#" the zero gives way, "-.5". Whether a minus is shown is settled after
// rounding: -0.0004 loses it at three places, -0.0005 keeps it. The smallest int64_t is written as
// a subtraction because its magnitude is no valid int64_t literal.
INSTANTIATE_TEST_SUITE_P(SignsAndZero, RenderPicture, testing::Values(
    // A value that rounds to zero is shown by its magnitude, without "-".
    PictureCase{"#.###", V{-0.0004}, "0.000"},
    PictureCase{"##.###", V{-0.0004}, " 0.000"},
    PictureCase{"##", V{-0.0}, " 0"},
    PictureCase{"##.#", V{-0.5}, "-0.5"},
    PictureCase{"#.#", V{-0.5}, "-.5"},
    PictureCase{"#.#", V{0.5}, "0.5"},
    PictureCase{"#.###", V{-0.0005}, "-.001"},
    PictureCase{"####", V{int64_t{-9223372036854775807 - 1}}, "%-9223372036854775808"}));

// A number too wide for its field is not cut: it is written in full behind a "%", and the rest of
// the picture moves right. The minus counts as a position, so -5 fits "##" but not "#".
INSTANTIATE_TEST_SUITE_P(Overflow, RenderPicture, testing::Values(
    PictureCase{"##", V{int32_t{1234}}, "%1234"},
    PictureCase{"##.#", V{123.45}, "%123.5"},
    PictureCase{"#", V{i16(-5)}, "%-5"},
    PictureCase{"##", V{i16(-5)}, "-5"},
    PictureCase{"######h##m##.#s", V{1000000.0f, 0.0f, 0.0f}, "%1000000h 0m 0.0s"}));

// Literals behind a filled field still come out before the text ends. With "x#y#" and three
// values, the third starts the picture again, writes "x3" and then "y", and stops at the second
// field. A picture without any field is written once, although a value is left over; otherwise the
// repetition would have no end.
INSTANTIATE_TEST_SUITE_P(FieldsAndLiterals, RenderPicture, testing::Values(
    // More fields than values: the text ends at the first field left over.
    PictureCase{"a##b##c", V{i16(1)}, "a 1b"},
    PictureCase{"a##b", V{}, "a"},
    // Fewer fields than values: the picture starts again.
    PictureCase{"<##>", V{i16(1), i16(2)}, "< 1>< 2>"},
    PictureCase{"x#y#", V{i16(1), i16(2), i16(3)}, "x1y2x3y"},
    PictureCase{"no field", V{i16(1)}, "no field"},
    // A point not followed by "#" is a literal behind the field.
    PictureCase{"##.", V{i16(3)}, " 3."},
    PictureCase{"Nr. ##", V{i16(3)}, "Nr.  3"},
    PictureCase{"## % ##:##", V{i16(5), i16(6), i16(7)}, " 5 %  6: 7"}));
// clang-format on

}  // namespace
