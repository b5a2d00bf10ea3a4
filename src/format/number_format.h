// Numbers as text: number items, padded hexadecimal and decimal texts.
#pragma once

#include <cstdint>

#include "base/text.h"

// Sign position (blank or "-") and the digits: 4 gives " 4", -1 gives "-1".
Text numberText(int64_t value);
// numberText and one blank: " 4 ", "-1 ". How the report writes a number.
Text numberItemText(int64_t value);
// numberText without its leading blank: "4", "-1".
Text trimmedNumberText(int64_t value);
// The value as unsigned 16 bits in upper-case hexadecimal, "0"-padded to width.
Text formatHexPadded(int32_t value, int16_t width);
// trimmedNumberText "0"-padded on the left to width.
Text formatDecimalPadded(int64_t value, int16_t width);
