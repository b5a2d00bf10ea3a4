/*
 * Decodes one multi-byte UTF-8 sequence: the lead byte fixes the length and the lowest code
 * allowed for it, each continuation byte adds six bits, and a range check at the end refuses what
 * the bit patterns alone let through.
 */
#include "platform/linux/utf8_character.h"

Utf8Character leadingUtf8Character(std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    const auto lead = static_cast<uint8_t>(bytes[0]);
    std::size_t length = 0;
    uint32_t lowest = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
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
        return {};
    }
    if (bytes.size() < length) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        if ((byte & 0xC0) != 0x80) {
            return {};
        }
        code = (code << 6) | (byte & 0x3Fu);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // E0 80 80 has the right shape but gives code 0, below 0x800, and is refused here.
    if (code < lowest || code > 0x10FFFF || surrogate) {
        return {};
    }
    return {length, code};
}
