// The buffers of an erase run in conventional memory: eight pattern buffers
// and the small buffers the BIOS calls use.
#pragma once

#include <cstdint>

#include "bios/disk_scan.h"
#include "platform/far_address.h"
#include "platform/machine.h"

inline constexpr int16_t bankBuffers = 8;
// Buffers 0..6 hold the pass's data; buffer 7 receives read-back data.
inline constexpr int16_t dataBuffers = 7;
inline constexpr int16_t readBackBuffer = 7;

struct PatternBank {
    FarAddress buffers[bankBuffers];
    FarAddress diskAddressPacket;
    FarAddress driveParameters;
    FarAddress identifyData;

    ScanBuffers scanBuffers() const { return ScanBuffers{driveParameters, identifyData}; }
};

// Allocates every buffer of the bank. False when the memory cannot be had.
bool allocatePatternBank(Machine& machine, PatternBank& bank);
