// The #-pictures: numbers laid into fields such as "###.## %".
#pragma once

#include <cstdint>

#include "base/text.h"

// One value for a picture field. Integers keep their exact digits; single and
// double values are first written with 16 significant digits (a single at its
// exact value, as a double).
struct PictureValue {
    bool integral = true;
    int64_t integer = 0;
    double real = 0;

    constexpr PictureValue(int16_t v) : integer(v) {}               // NOLINT: implicit by design
    constexpr PictureValue(int32_t v) : integer(v) {}               // NOLINT
    constexpr PictureValue(int64_t v) : integer(v) {}               // NOLINT
    constexpr PictureValue(float v) : integral(false), real(v) {}   // NOLINT
    constexpr PictureValue(double v) : integral(false), real(v) {}  // NOLINT
};

// Lays `count` values into the fields of `picture`, left to right.
Text renderPicture(const Text& picture, const PictureValue* values, int16_t count);

template <typename... Values>
Text renderPicture(const Text& picture, Values... values) {
    const PictureValue list[] = {PictureValue(values)...};
    return renderPicture(picture, list, static_cast<int16_t>(sizeof...(values)));
}
