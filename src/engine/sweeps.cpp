/*
 * Drives the passes of a run. runPasses sets the byte total, prepares each pass and hands its
 * write phase, then its verify repetitions, to the phase function, which sweeps the disks that
 * joinsPhase admits. The progress and the outcome are shared by all phases: an aborted outcome
 * ends the loops over disks, repetitions and passes alike. A pass's verify sweeps must end before
 * the next pass is prepared, because that changes the buffers they rely on.
 */
#include "engine/sweeps.h"

#include "bios/block_transfer.h"

namespace {
// At most 1000 within the menu's limits.
int16_t sweepsPerDisk(const EraseSettings& settings) {
    // One write sweep per pass plus the verify sweeps of the verified ones: 4 passes, 1 of them
    // unverified, and 2 repetitions give (4 - 1) * 2 + 4 = 10.
    return static_cast<int16_t>((settings.passCount - settings.unverifiedPasses) *
                                    settings.verifyCount +
                                settings.passCount);
}
}  // namespace

bool takesPart(const DiskRecord& disk) {
    return disk.selected && hasErasableSectorSize(disk) && disk.notErased == DiskVeto::none &&
           !sanitizeFailed(disk.sanitize);
}

double runBytes(const DiskTable& table, const EraseSettings& settings) {
    double bytes = 0;
    for (int16_t d = 0; d < table.diskCount; ++d) {
        if (takesPart(table.records[d])) {
            bytes += diskBytes(table.records[d]);
        }
    }
    return bytes * sweepsPerDisk(settings);
}

bool joinsPhase(const SweepTools& tools, const SweepOperation& operation, DiskRecord& disk,
                ByteProgress& progress) {
    if (!takesPart(disk)) {
        return false;
    }
    // Only the write sweep of pass 1 asks for a veto; later phases rely on notErased, which
    // takesPart checks.
    if (operation.kind != SweepKind::write || operation.passNumber != 1) {
        return true;
    }
    const auto drive = static_cast<uint8_t>(disk.driveNumber);
    disk.notErased = tools.disks.eraseVeto(drive);
    if (disk.notErased == DiskVeto::none) {
        return true;
    }
    tools.disks.releaseDisk(drive);
    // The total counted this disk for every sweep of the run, so all of them come off at once;
    // otherwise the progress could never reach the total.
    progress.totalBytes -= diskBytes(disk) * progress.sweepsPerDisk;
    return false;
}

void releaseUnchosenDisks(DiskControl& disks, const DiskTable& table) {
    for (int16_t d = 0; d < table.diskCount; ++d) {
        if (!table.records[d].selected) {
            disks.releaseDisk(static_cast<uint8_t>(table.records[d].driveNumber));
        }
    }
}

void resetChosenDisks(Machine& machine, RunOperator& runOperator, const DiskTable& table) {
    for (int16_t d = 0; d < table.diskCount; ++d) {
        // Goes by the choice alone, so a chosen disk that takesPart rules out is reset too. A
        // failed reset is reported but does not exclude the disk.
        if (!table.records[d].selected) {
            continue;
        }
        const BiosStatus status = resetDisk(machine, table.records[d]);
        if (status.failed) {
            runOperator.showResetFailure(d, status.ax);
        }
    }
}

namespace {
// The phase's disks one after another; with `told`, the journal of the
// tools, if any, learns of each sweep. Apart, so that a program without a
// journal is linked without it.
template <bool told>
void sweepEachInTurn(const SweepTools& tools, const PassPlan& pass, DiskTable& table,
                     SweepOperation operation, ByteProgress& progress, SweepOutcome& outcome) {
    for (int16_t d = 0; d < table.diskCount && !outcome.aborted; ++d) {
        DiskRecord& disk = table.records[d];
        if (!joinsPhase(tools, operation, disk, progress)) {
            continue;
        }
        // The operation is this function's own copy, so the drive set here does not reach the
        // caller's operation.
        operation.driveNumber = disk.driveNumber;
        DiskSweep sweep(tools, pass, disk, d, operation);
        sweep.begin();
        if (told && tools.journal != nullptr) {
            tools.journal->sweepBegan(sweep);
        }
        while (sweep.step(progress)) {
        }
        if (told && tools.journal != nullptr) {
            tools.journal->sweepEnded(sweep);
        }
        // A sweep that was stopped early adds nothing here, so bytesBase holds only whole sweeps.
        if (sweep.complete()) {
            progress.bytesBase += diskBytes(disk);
        }
        // Replaced after each sweep, so it describes the latest one. A phase in which no disk
        // joins leaves the outcome as it was.
        outcome = SweepOutcome{sweep.stopsRun(), operation, sweep.position()};
    }
}
}  // namespace

void sweepInTurn(const SweepTools& tools, const PassPlan& pass, DiskTable& table,
                 SweepOperation operation, ByteProgress& progress, SweepOutcome& outcome) {
    sweepEachInTurn<false>(tools, pass, table, operation, progress, outcome);
}

void sweepInTurnWithJournal(const SweepTools& tools, const PassPlan& pass, DiskTable& table,
                            SweepOperation operation, ByteProgress& progress,
                            SweepOutcome& outcome) {
    sweepEachInTurn<true>(tools, pass, table, operation, progress, outcome);
}

SweepOutcome runPasses(const SweepTools& tools, PassPlan& pass, DiskTable& table,
                       const EraseSettings& settings, ByteProgress& progress,
                       PhaseSweep sweepPhase) {
    // Must come before the first phase, since a veto there subtracts from this total by the same
    // number of sweeps per disk.
    progress = ByteProgress{runBytes(table, settings), 0, sweepsPerDisk(settings)};
    SweepOutcome outcome;
    for (int16_t passNumber = 1; passNumber <= settings.passCount && !outcome.aborted;
         ++passNumber) {
        preparePass(tools.machine, tools.bank, passNumber, settings.passCount, pass);
        SweepOperation operation;
        operation.passNumber = pass.passNumber;
        operation.passCount = pass.passCount;
        operation.pattern = pass.pattern;
        sweepPhase(tools, pass, table, operation, progress, outcome);
        // The unverified passes are the first ones: with unverifiedPasses 1, pass 1 is only
        // written and verifying starts with pass 2.
        if (passNumber > settings.unverifiedPasses) {
            operation.kind = SweepKind::verify;
            operation.verifyCount = settings.verifyCount;
            // After an abort the repetition is still counted up once, but the outcome holds its
            // own copy of the operation and keeps the number of the stopped one.
            for (operation.repetition = 1;
                 operation.repetition <= settings.verifyCount && !outcome.aborted;
                 ++operation.repetition) {
                sweepPhase(tools, pass, table, operation, progress, outcome);
            }
        }
    }
    return outcome;
}
