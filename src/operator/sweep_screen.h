// What the sweeps show, on the run screen: the operation on row 3, each
// disk's error row, and the progress monitor.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "disks/disk_table.h"
#include "engine/run_operator.h"
#include "operator/disk_list.h"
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

// What the run screen adds where the disk list has pages: the list shows
// the page of the disk at work, and each disk's error row is drawn while
// its page is shown, and drawn again from its record, with its latest note
// and failed reset, when its page comes back. A build whose list has no
// pages keeps none of it.
template <bool withPages>
class RunListPages;

template <>
class RunListPages<false> {
  public:
    explicit RunListPages(const DiskTable&) {}
    static constexpr bool shows(int16_t) { return true; }
    void noteTransferError(int16_t, uint16_t) {}
    void noteMismatch(int16_t) {}
    void noteResetFailure(int16_t, uint16_t) {}
    void follow(Console&, uint16_t, bool) {}
};

template <>
class RunListPages<true> {
  public:
    explicit RunListPages(const DiskTable& table) : table_(table) {}

    // Whether disk d's rows are on the screen.
    bool shows(int16_t d) const { return !hasPages(table_) || (pageShown_ && isOnPage(page_, d)); }
    // What disk d's error row shows besides its record's count and latest
    // position.
    void noteTransferError(int16_t d, uint16_t ax) {
        notes_[d].mismatch = false;
        notes_[d].transferAx = ax;
    }
    void noteMismatch(int16_t d) { notes_[d].mismatch = true; }
    void noteResetFailure(int16_t d, uint16_t ax) {
        notes_[d].resetFailed = true;
        notes_[d].resetAx = ax;
    }
    // Draws the page of the disk on that drive where the table has pages
    // and that page is not shown: its list rows without notes of hidden
    // sectors, and its disks' error rows. With `hold`, a page shown less
    // than pageHoldSeconds ago stays: disks on two pages that are furthest
    // behind by turns would make the screen flicker between them.
    void follow(Console& console, uint16_t driveNumber, bool hold);

  private:
    struct ErrorRowNote {
        // The latest error: a mismatch ("VerifyErr "), or a transfer that
        // failed with `transferAx` ("Code=xxxxh").
        bool mismatch = false;
        uint16_t transferAx = 0;
        // "Reset-Fehler Code=xxxxh" after it.
        bool resetFailed = false;
        uint16_t resetAx = 0;
    };

    void drawErrorRow(Console& console, int16_t d) const;

    const DiskTable& table_;
    static constexpr float pageHoldSeconds = 2;

    // None yet as the run begins: the menu may have left any page shown.
    bool pageShown_ = false;
    ListPage page_;
    // When the page was drawn, in the clock's seconds since midnight.
    float pageShownAt_ = 0;
    ErrorRowNote notes_[maxDisks];
};

// The run over the disks of `table`; where their list has pages, the page
// of the disk at work is shown: of the one a sweep begins on, and at each
// hand-over of the disk it counts (the least advanced of several at once).
class SweepScreen final : public RunOperator {
  public:
    SweepScreen(Console& console, MonitorClock& clock, const DiskTable& table)
        : console_(console), clock_(clock), pages_(table) {}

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
    [[no_unique_address]] RunListPages<listHasPages> pages_;
};
