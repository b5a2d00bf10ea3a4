/*
 * Builds a version 4 UUID: 16 bytes are filled from getrandom, the version and variant bits are
 * set over them, and the result is written as hexadecimal.
 */
#include "platform/linux/record_id.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>

std::string freshRecordId() {
    uint8_t bits[16] = {};
    std::size_t got = 0;
    while (got < sizeof bits) {
        // May deliver fewer bytes than asked or be interrupted by a signal, so the loop asks for
        // the rest.
        const ssize_t read = getrandom(bits + got, sizeof bits - got, 0);
        if (read > 0) {
            got += static_cast<std::size_t>(read);
        } else if (errno != EINTR) {
            break;
        }
    }
    // The version (4) and the variant (10 in binary).
    bits[6] = static_cast<uint8_t>((bits[6] & 0x0F) | 0x40);
    // Keeps the low six bits: FFh becomes BFh.
    bits[8] = static_cast<uint8_t>((bits[8] & 0x3F) | 0x80);
    std::string id;
    for (std::size_t i = 0; i < sizeof bits; ++i) {
        // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id += '-';
        }
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", bits[i]);
        id += digits;
    }
    return id;
}
