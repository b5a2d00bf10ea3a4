// The data of the pass in progress: pattern buffers and block sequence.
#pragma once

#include <cstdint>

#include "console/text.h"
#include "platform/far_address.h"

inline constexpr uint16_t blockBytes = 16384;
inline constexpr int16_t bankBuffers = 8;
// Buffers 0..6 hold the pass's data; buffer 7 receives read-back data.
inline constexpr int16_t dataBuffers = 7;
inline constexpr int16_t readBackBuffer = 7;

// Eight 16384-byte buffers in conventional memory, plus the small buffers
// the BIOS calls of the scan and the transfers use.
struct PatternBank {
    FarAddress buffers[bankBuffers];
    FarAddress diskAddressPacket;
    FarAddress driveParameters;
    FarAddress identifyData;
};

inline constexpr int16_t maxSeqLength = 1500;

struct PassPlan {
    int16_t blockSequence[maxSeqLength] = {};
    int16_t seqLength = 0;
    int16_t passNumber = 0;
    TextOf<8> patternName;
    TextOf<7> passLabel;
};
