// Addresses in the PC's conventional memory.
#pragma once

#include <cstdint>

// A real-mode address, segment:offset, that the BIOS can be given in ES:BX,
// DS:SI or a Disk Address Packet. On a PC under DOS this memory lies outside
// the program's own 64 KiB segment, so the core reaches it only through the
// far-memory operations of the platform.
struct FarAddress {
    uint16_t segment = 0;
    uint16_t offset = 0;

    constexpr bool isNull() const { return segment == 0 && offset == 0; }
    constexpr uint32_t linear() const { return static_cast<uint32_t>(segment) * 16u + offset; }
    constexpr FarAddress plus(uint16_t bytes) const {
        return FarAddress{segment, static_cast<uint16_t>(offset + bytes)};
    }
};
