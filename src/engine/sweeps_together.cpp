#include "engine/sweeps_together.h"

#include <new>
#include <type_traits>

#include "engine/disk_sweep.h"

namespace {

// The sweeps of one phase, made in place for their disks: which are at work,
// and the hand-overs and the operation of the phase.
class DisksTogether {
  public:
    DisksTogether(const SweepTools& tools, const SweepOperation& operation, ByteProgress& progress)
        : tools_(tools), progress_(progress), shown_(operation) {}

    void add(const PassPlan& pass, DiskRecord& disk, int16_t d) {
        shown_.driveNumber = disk.driveNumber;
        sweeps_[count_] = new (room_[count_]) DiskSweep(tools_, pass, disk, d, shown_);
        tell(*sweeps_[count_], false);
        atWork_[count_++] = true;
        ++working_;
    }
    bool empty() const { return count_ == 0; }

    // Until every sweep has ended, or a hand-over stopped the run.
    SweepOutcome sweep() {
        show();
        for (;;) {
            for (int16_t i = 0; i < count_; ++i) {
                if (!act(i)) {
                    return stopAll();
                }
            }
            if (working_ == 0) {
                return {false, shown_, 0};
            }
            const uint8_t drive = runnerOf(tools_).await();
            for (int16_t i = 0; i < count_; ++i) {
                DiskSweep& sweep = *sweeps_[i];
                if (atWork_[i] && sweep.disk().driveNumber == drive && sweep.runsInFlight() > 0) {
                    sweep.finishRuns(static_cast<int16_t>(sweep.runsInFlight() - 1));
                    // At once, so that the disk has its next run while it
                    // moves the last.
                    if (!act(i)) {
                        return stopAll();
                    }
                }
            }
        }
    }

  private:
    static_assert(std::is_trivially_destructible_v<DiskSweep>, "sweeps made in place stay");

    // The journal, where there is one, learns that the sweep began or ended.
    void tell(const DiskSweep& sweep, bool ended) const {
        if (tools_.journal == nullptr) {
            return;
        }
        if (ended) {
            tools_.journal->sweepEnded(sweep);
        } else {
            tools_.journal->sweepBegan(sweep);
        }
    }

    // What sweep i can do without waiting for its disk: hand over and start
    // its next stretch when it has room for another run in flight, or end
    // once nothing is left in flight. False when a hand-over stopped the run.
    bool act(int16_t i) {
        DiskSweep& sweep = *sweeps_[i];
        if (!atWork_[i]) {
            return true;
        }
        if (sweep.stretchLeft()) {
            if (sweep.runsInFlight() == runnerOf(tools_).maxInFlight()) {
                return true;
            }
            if (sweep.handOverFirst() && !handOverGoesOn(tools_, handOver(false))) {
                return false;
            }
            sweep.moveStretch();
            return true;
        }
        // Its end is a hand-over that may stop the run: a disk without
        // whole blocks waits for the others to begin, so that a stop finds
        // each after a block that was due on it.
        if (sweep.runsInFlight() > 0 || !everyDiskBegun()) {
            return true;
        }
        sweep.finishSweep();
        tell(sweep, true);
        const bool goOn = handOverGoesOn(tools_, handOver(true));
        progress_.bytesBase += diskBytes(sweep.disk());
        if (!goOn) {
            return false;
        }
        atWork_[i] = false;
        if (--working_ > 0) {
            show();
        }
        return true;
    }

    bool everyDiskBegun() const {
        for (int16_t i = 0; i < count_; ++i) {
            if (atWork_[i] && sweeps_[i]->stretchLeft() && !sweeps_[i]->handOverFirst()) {
                return false;
            }
        }
        return true;
    }

    // The phase's hand-over: the least advanced disk at work, and the bytes
    // of every disk.
    HandOver handOver(bool sweepEnd) const {
        HandOver progress;
        progress.bytesDone = progress_.bytesBase;
        progress.totalBytes = progress_.totalBytes;
        progress.sweepEnd = sweepEnd;
        double least = 2;
        for (int16_t i = 0; i < count_; ++i) {
            if (!atWork_[i]) {
                continue;
            }
            const DiskSweep& sweep = *sweeps_[i];
            const int64_t sectors = sweep.disk().sectorCount;
            progress.bytesDone +=
                static_cast<double>(sweep.position() * sweep.disk().bytesPerSector);
            const double done =
                sectors > 0 ? static_cast<double>(sweep.position()) / static_cast<double>(sectors)
                            : 1;
            if (done < least) {
                least = done;
                progress.position = sweep.position();
                progress.sectorCount = sectors;
                progress.driveNumber = sweep.disk().driveNumber;
            }
        }
        return progress;
    }

    // The operation over the disks at work, or over the drive of the one.
    void show() {
        shown_.diskCount = working_;
        shown_.driveNumber = 0;
        for (int16_t i = 0; i < count_ && working_ == 1; ++i) {
            if (atWork_[i]) {
                shown_.driveNumber = sweeps_[i]->disk().driveNumber;
            }
        }
        tools_.runOperator.showOperation(shown_);
    }

    // Every disk at work stops after the block that was due on it.
    SweepOutcome stopAll() {
        int64_t position = -1;
        for (int16_t i = 0; i < count_; ++i) {
            if (!atWork_[i]) {
                continue;
            }
            DiskSweep& sweep = *sweeps_[i];
            if (sweep.stretchLeft()) {
                sweep.stop();
                tell(sweep, true);
            } else if (!sweep.ended()) {
                sweep.finishSweep();
                tell(sweep, true);
                progress_.bytesBase += diskBytes(sweep.disk());
            }
            if (position < 0 || sweep.position() < position) {
                position = sweep.position();
            }
        }
        return {true, shown_, position};
    }

    const SweepTools& tools_;
    ByteProgress& progress_;
    SweepOperation shown_;
    alignas(DiskSweep) unsigned char room_[maxDisks][sizeof(DiskSweep)];
    DiskSweep* sweeps_[maxDisks] = {};
    bool atWork_[maxDisks] = {};
    int16_t count_ = 0;
    int16_t working_ = 0;
};

}  // namespace

void sweepTogether(const SweepTools& tools, const PassPlan& pass, DiskTable& table,
                   SweepOperation operation, ByteProgress& progress, SweepOutcome& outcome) {
    int16_t chosen = 0;
    for (int16_t d = 0; d < table.diskCount; ++d) {
        chosen += takesPart(table.records[d]);
    }
    if (chosen < 2 || runnerOf(tools).maxInFlight() < 2 || outcome.aborted) {
        sweepInTurnWithJournal(tools, pass, table, operation, progress, outcome);
        return;
    }
    // Every disk begins with the phase, so each is asked about before any
    // is written; those left may be one or none.
    DisksTogether together(tools, operation, progress);
    for (int16_t d = 0; d < table.diskCount; ++d) {
        DiskRecord& disk = table.records[d];
        if (joinsPhase(tools, operation, disk, progress)) {
            together.add(pass, disk, d);
        }
    }
    if (!together.empty()) {
        outcome = together.sweep();
    }
}
