// The one reading of UTF-8 that the program's texts for people and for
// programs share, so that both take the same bytes for a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct Utf8Character {
    // 0 where no valid sequence of more than one byte starts.
    std::size_t length = 0;
    uint32_t code = 0;
};

// The character of the valid multi-byte UTF-8 sequence at the start of
// `bytes`: no overlong form, no surrogate, nothing beyond U+10FFFF. ASCII
// and every invalid start give length 0.
Utf8Character leadingUtf8Character(std::string_view bytes);
