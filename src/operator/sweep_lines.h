// What the sweeps show when no one watches the run screen: lines on the
// machine's standard output, one when a sweep begins and one every ten
// seconds of the run, each with the operation (which names the disk), the
// sweep's and the whole run's percentage and the speed.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "engine/run_operator.h"
#include "operator/operation_text.h"
#include "operator/progress_monitor.h"

// Seconds of the run between two lines of one sweep.
inline constexpr float secondsBetweenLines = 10.0f;

// A line such as «Schreiben (FFh) 1/4 auf Disk 80h: 42.00 %, gesamt 6.00 %,
// 12.345 MB/s».
Text sweepLine(const OperationText& operation, const HandOver& progress, float elapsedSeconds);

class SweepLines final : public RunOperator {
  public:
    SweepLines(Console& console, MonitorClock& clock) : console_(console), clock_(clock) {}

    // The line of the sweep follows at its first hand-over.
    void showOperation(const SweepOperation& operation) override;
    // Errors get no lines of their own: the report lists them.
    void showTransferError(int16_t, int64_t, int64_t, uint16_t) override {}
    void showVerifyError(int16_t, int64_t, int64_t) override {}
    void showResetFailure(int16_t, uint16_t) override {}
    // Prints the line when one is due; no one can stop the run here.
    bool handOver(const HandOver& progress) override;

  private:
    Console& console_;
    MonitorClock& clock_;
    OperationText operation_;
    bool lineDue_ = false;
    float lastLineSeconds_ = 0;
};
