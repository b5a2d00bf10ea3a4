// The operator of an erase run as the engine meets them: told what each
// sweep does and finds, and asked at every hand-over whether the run goes
// on. The engine hands over facts; the operator interface (operator/) makes
// the texts and shows them, and the engine's tests record them.
#pragma once

#include <cstdint>

#include "engine/pass_plan.h"

enum class SweepKind : uint8_t { write, verify };

// What a sweep does: a write sweep of pass `passNumber` of `passCount` with
// its pattern, or repetition `repetition` of `verifyCount` of the verify
// sweep after it, over the disk `driveNumber`, or over `diskCount` disks at
// once.
struct SweepOperation {
    SweepKind kind = SweepKind::write;
    int16_t passNumber = 0;
    int16_t passCount = 0;
    Pattern pattern = Pattern::zeros;
    // Of a verify sweep only.
    int16_t repetition = 0;
    int16_t verifyCount = 0;
    // Of the one disk swept; 0 while several are.
    uint16_t driveNumber = 0;
    int16_t diskCount = 1;

    bool operator==(const SweepOperation&) const = default;
};

// Where a sweep stands when it hands over to the operator.
struct HandOver {
    int64_t position = 0;     // sectors of the swept disk done
    int64_t sectorCount = 0;  // of the swept disk
    double bytesDone = 0;     // of the whole run
    double totalBytes = 0;    // of the whole run
    bool sweepEnd = false;    // the sweep is complete
    // The disk whose sectors `position` counts: the least advanced of
    // several at once.
    uint16_t driveNumber = 0;
};

class RunOperator {
  public:
    // A sweep begins `operation`.
    virtual void showOperation(const SweepOperation& operation) = 0;
    // Disk d (its index in the disk table) now has `errorCount` errors, the
    // latest at `position`: a transfer that failed with `ax`, or a block
    // that read back different from what its write sweep wrote.
    virtual void showTransferError(int16_t d, int64_t errorCount, int64_t position,
                                   uint16_t ax) = 0;
    virtual void showVerifyError(int16_t d, int64_t errorCount, int64_t position) = 0;
    // The reset of disk d failed with `ax`.
    virtual void showResetFailure(int16_t d, uint16_t ax) = 0;
    // Shows the progress and gives the operator the chance to stop. False:
    // the run is to stop.
    virtual bool handOver(const HandOver& progress) = 0;

  protected:
    ~RunOperator() = default;
};
