// The register record of a BIOS call, and its bytes and flags.
#pragma once

#include <cstdint>

// The registers of one interrupt call, in this order. One input and one
// output record serve every call; a caller sets every register that its
// function reads. The input `flags` is always 0.
struct BiosRegisters {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
    uint16_t bp = 0;
    uint16_t si = 0;
    uint16_t di = 0;
    uint16_t flags = 0;
    uint16_t ds = 0;
    uint16_t es = 0;
};

inline constexpr uint16_t carryFlag = 0x0001;

// Carry set in the output flags: the call failed.
constexpr bool callFailed(const BiosRegisters& out) {
    return (out.flags & carryFlag) != 0;
}

inline constexpr uint8_t highByte(uint16_t word) {
    return static_cast<uint8_t>(word >> 8);
}
inline constexpr uint8_t lowByte(uint16_t word) {
    return static_cast<uint8_t>(word & 0xFF);
}
inline constexpr uint16_t makeWord(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>((high << 8) | low);
}
