// The register-level contract with the PC BIOS.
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

inline constexpr uint8_t videoInterrupt = 0x10;
inline constexpr uint8_t diskInterrupt = 0x13;

inline constexpr uint8_t highByte(uint16_t word) {
    return static_cast<uint8_t>(word >> 8);
}
inline constexpr uint8_t lowByte(uint16_t word) {
    return static_cast<uint8_t>(word & 0xFF);
}
inline constexpr uint16_t makeWord(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>((high << 8) | low);
}

// The Disk Address Packet of the extended read and write functions (42h,
// 43h), 16 bytes, little-endian. The sector number is the full 64 bits.
inline constexpr uint16_t diskAddressPacketBytes = 16;
namespace packet_offset {
inline constexpr uint16_t size = 0;
inline constexpr uint16_t sectors = 2;
inline constexpr uint16_t bufferOffset = 4;
inline constexpr uint16_t bufferSegment = 6;
inline constexpr uint16_t firstSector = 8;
}  // namespace packet_offset

// The extended drive parameters of function 48h: a 30-byte buffer whose first
// word the caller sets to its size.
inline constexpr uint16_t driveParameterBytes = 30;
namespace parameter_offset {
inline constexpr uint16_t bufferSize = 0;
inline constexpr uint16_t sectorCount = 16;
inline constexpr uint16_t bytesPerSector = 24;
}  // namespace parameter_offset

// The identify data of function 25h: ATA IDENTIFY DEVICE, 512 bytes.
inline constexpr uint16_t identifyBytes = 512;
