#include "programs/linux/harmless_text.h"

#include <cstdint>

#include "platform/linux/utf8_character.h"

namespace {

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
    constexpr uint32_t firstAfterControls = 0xA0;  // 80h-9Fh are the C1 control characters
    const Utf8Character character = leadingUtf8Character(text);
    return character.code >= firstAfterControls ? character.length : 0;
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
