#include "programs/linux/harmless_text.h"

#include <cstdint>

namespace {

bool isContinuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the printable ASCII character or, with `utf8`, of the valid
// UTF-8 sequence of a character other than a control character at the start
// of `text`, or 0.
std::size_t printableSequence(std::string_view text, bool utf8) {
    const auto lead = static_cast<uint8_t>(text[0]);
    if (lead >= 0x20 && lead < 0x7F) {
        return 1;
    }
    if (!utf8) {
        return 0;
    }
    std::size_t length = 0;
    uint32_t lowest = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0xA0;  // 80h-9Fh are the C1 control characters
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (!isContinuation(byte)) {
            return 0;
        }
        code = (code << 6) | (byte & 0x3Fu);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (code < lowest || code > 0x10FFFF || surrogate) {
        return 0;
    }
    return length;
}

}  // namespace

std::string harmlessText(std::string_view text, bool utf8Terminal) {
    constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        if (text[0] == '\\') {
            result += "\\\\";
            text.remove_prefix(1);
            continue;
        }
        const std::size_t length = printableSequence(text, utf8Terminal);
        if (length > 0) {
            result.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        const auto byte = static_cast<uint8_t>(text[0]);
        result += "\\x";
        result += hexDigits[byte >> 4];
        result += hexDigits[byte & 0x0F];
        text.remove_prefix(1);
    }
    return result;
}
