// Everything the sweeps show, as one narrow interface: the engine calls it,
// the operator interface draws it, and tests record it.
#pragma once

#include <cstdint>

#include "base/text.h"

// The longest operation text the row from column 23 holds.
inline constexpr int16_t operationColumns = 57;

// What the run is doing, such as "Schreiben (FFh) 1/4 auf Disk 80h".
using OperationText = TextOf<operationColumns>;

enum class SweepKind { write, verify };

// Where a sweep stands when it hands over to the progress display.
struct HandOver {
    int64_t position = 0;     // sectors of the swept disk done
    int64_t sectorCount = 0;  // of the swept disk
    double bytesDone = 0;     // of the whole run
    double totalBytes = 0;    // of the whole run
    bool sweepEnd = false;    // the sweep is complete
};

class SweepDisplay {
  public:
    // A sweep of this kind begins `operation`.
    virtual void showOperation(const OperationText& operation, SweepKind kind) = 0;
    // Disk d now has `errorCount` errors, the latest at `position`: a
    // transfer that failed with `ax`, or a block that read back different
    // from what its write sweep wrote.
    virtual void showTransferError(int16_t d, int64_t errorCount, int64_t position,
                                   uint16_t ax) = 0;
    virtual void showVerifyError(int16_t d, int64_t errorCount, int64_t position) = 0;
    // The reset of disk d failed with `ax`.
    virtual void showResetFailure(int16_t d, uint16_t ax) = 0;
    // Shows the progress and gives the operator the chance to stop. False:
    // the run is to stop.
    virtual bool handOver(const HandOver& progress) = 0;

  protected:
    ~SweepDisplay() = default;
};
