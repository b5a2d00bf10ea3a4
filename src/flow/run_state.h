// The run-wide records through which the phases of an erase run talk.
#pragma once

#include <cstdint>

#include "console/text.h"

// The longest operation text the row from column 23 holds.
inline constexpr int16_t operationColumns = 57;

using OperationText = TextOf<operationColumns>;
using TimestampText = TextOf<23>;

struct RunState {
    bool continueRun = false;
    OperationText currentOperation;
    OperationText abortedOperation;
    TimestampText startTimestamp;
    TimestampText endTimestamp;
};

// The sweep in progress: one write or verification pass over one disk.
struct SweepState {
    int16_t currentDisk = 0;
    int16_t blockSectors = 0;
    int64_t blockCount = 0;
    int64_t blockIndex = 0;
    int64_t position = 0;
    int16_t seqIndex = 0;
    int16_t progressCountdown = 0;
};

inline constexpr uint16_t readFunction = 0x4200;
inline constexpr uint16_t writeFunction = 0x4300;

// What a sweep hands to transferBlock for one block at `position`.
struct TransferRequest {
    uint16_t transferFunction = 0;
    int16_t transferCount = 0;
    int16_t transferBuffer = 0;
    bool transferOk = false;
};

struct ProgressState {
    float startTime = 0;
    float lastTime = 0;
    float dayOffset = 0;
    double totalBytes = 0;
    double bytesBase = 0;
    double bytesDone = 0;
};
