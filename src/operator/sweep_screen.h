// What the sweeps show, on the run screen: the operation on row 3, each
// disk's error row, and the progress monitor.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "engine/run_operator.h"
#include "operator/operation_text.h"
#include "operator/progress_monitor.h"

// `operation` on row 3 from column 23, blank-padded to 57 columns, in the
// current colour.
void showOperation(Console& console, const OperationText& operation);

// How a run ended, as row 3 says at its end: `incomplete` when a chosen
// disk was not erased at all.
enum class RunEnd { complete, withErrors, incomplete, aborted };

// «Festplatten löschen vollständig beendet», «Festplatten löschen mit
// Fehlern beendet», «Festplatten löschen unvollständig beendet» or
// «Löschoperation durch Benutzer abgebrochen».
OperationText runEndText(RunEnd end);

// The end of the run on row 3: an aborted run in colour 14, a run with
// errors or one that left a disk unerased in colour 12 (neither must look
// like a complete erasure), each on 0; a complete run in the colour the
// progress monitor's time display left.
void showRunEnd(Console& console, RunEnd end);

// Rewrites disk d's error row with its count and the latest position;
// leaves the cursor after it in colour 12 on 0, where the error's note
// follows.
void drawErrorLine(Console& console, int16_t d, int64_t errorCount, int64_t position);

class SweepScreen final : public RunOperator {
  public:
    SweepScreen(Console& console, MonitorClock& clock) : console_(console), clock_(clock) {}

    // The operation's text; write sweeps in colour 6, verify sweeps in
    // colour 2, on 0.
    void showOperation(const SweepOperation& operation) override;
    // The error row, then "Code=xxxxh" with the AX.
    void showTransferError(int16_t d, int64_t errorCount, int64_t position, uint16_t ax) override;
    // The error row, then "VerifyErr ".
    void showVerifyError(int16_t d, int64_t errorCount, int64_t position) override;
    // "Reset-Fehler Code=xxxxh" from column 56 of the error row, in 14 on 0.
    void showResetFailure(int16_t d, uint16_t ax) override;
    // The progress monitor's update. An error shown, and every hand-over, is
    // a time to show the screen; the end of a sweep must be seen at once.
    bool handOver(const HandOver& progress) override;

  private:
    Console& console_;
    MonitorClock& clock_;
};
