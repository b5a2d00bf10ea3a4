// What the sweeps show when no one watches the run screen: lines on the
// machine's standard output, one when a sweep begins and one every ten
// seconds of the run, each with the operation (which names the disk, and
// its path where the program gave one), the sweep's and the whole run's
// percentage and the speed of the seconds since the line before.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "disks/disk_table.h"
#include "engine/run_operator.h"
#include "operator/operation_text.h"
#include "operator/progress_monitor.h"

// Seconds of the run between two lines of one sweep.
inline constexpr float secondsBetweenLines = 10.0f;
// The shortest time a line's speed is measured over: a sweep's first line
// waits for it, unless the sweep ends first.
inline constexpr float shortestSpeedSeconds = 1.0f;

// The path that names a disk to the operator of the machine, such as
// "/dev/sdb", in code page 437; a longer one is cut at its start, with "...".
using DiskPathText = TextOf<40>;

// A line such as «Schreiben (FFh) 1/4 auf Disk 80h (/dev/sdb): 42.00 %,
// gesamt 6.00 %, 12.345 MB/s»: the disk's path after the operation where
// there is one, and the speed of `bytes` in `seconds` (0 where no time has
// passed).
Text sweepLine(const OperationText& operation, const DiskPathText& path, const HandOver& progress,
               double bytes, float seconds);

class SweepLines final : public RunOperator {
  public:
    // `paths`: the path of each BIOS drive from 80h on (maxDisks of them),
    // or none.
    SweepLines(Console& console, MonitorClock& clock, const DiskPathText* paths = nullptr)
        : console_(console), clock_(clock), paths_(paths) {}

    // The line of the sweep follows at a hand-over once its speed can be
    // measured.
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
    const DiskPathText* paths_;
    OperationText operation_;
    DiskPathText path_;
    bool lineDue_ = false;
    // The run's seconds and bytes at the last line (or at its start).
    float lastLineSeconds_ = 0;
    double lastLineBytes_ = 0;
};
