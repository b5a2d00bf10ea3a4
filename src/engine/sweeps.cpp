/*
 * Drives an erase run from its byte total to its outcome. For each pass the plan is prepared once,
 * then a write phase and, for the later passes, the verify repetitions run through the given phase
 * function. Progress and outcome are shared by all phases: completed sweeps add their bytes to the
 * one, and an abort in the other ends every loop.
 */
#include "engine/sweeps.h"

#include "bios/block_transfer.h"

double runBytes(const DiskTable& table, const EraseSettings& settings) {
    double bytes = 0;
    for (int16_t d = 0; d < table.diskCount; ++d) {
        const DiskRecord& disk = table.records[d];
        if (disk.selected) {
            bytes += diskBytes(disk);
        }
    }
    // At most 1000 sweeps within the menu's limits.
    const int16_t sweeps = static_cast<int16_t>((settings.passCount - settings.unverifiedPasses) *
                                                    settings.verifyCount +
                                                settings.passCount);
    // With 4 passes, 1 of them unverified, and 2 verify repetitions this is (4 - 1) * 2 + 4 = 10
    // sweeps.
    return bytes * sweeps;
}

void releaseUnchosenDisks(Platform& machine, const DiskTable& table) {
    for (int16_t d = 0; d < table.diskCount; ++d) {
        if (!table.records[d].selected) {
            machine.releaseDisk(static_cast<uint8_t>(table.records[d].driveNumber));
        }
    }
}

void resetChosenDisks(Platform& machine, RunOperator& runOperator, const DiskTable& table) {
    for (int16_t d = 0; d < table.diskCount; ++d) {
        if (!table.records[d].selected) {
            continue;
        }
        const BiosStatus status = resetDisk(machine, table.records[d]);
        if (status.failed) {
            runOperator.showResetFailure(d, status.ax);
        }
    }
}

void sweepInTurn(const SweepTools& tools, const PassPlan& pass, DiskTable& table,
                 SweepOperation operation, ByteProgress& progress, SweepOutcome& outcome) {
    for (int16_t d = 0; d < table.diskCount && !outcome.aborted; ++d) {
        DiskRecord& disk = table.records[d];
        if (!disk.selected || !hasErasableSectorSize(disk)) {
            continue;
        }
        // The operation is the phase's own copy, so the caller's keeps its drive number.
        operation.driveNumber = disk.driveNumber;
        DiskSweep sweep(tools, pass, disk, d, operation);
        sweep.begin();
        while (sweep.step(progress)) {
        }
        // Added only after the sweep, since each step takes bytesBase as the bytes before it.
        if (sweep.complete()) {
            progress.bytesBase += diskBytes(disk);
        }
        outcome = SweepOutcome{sweep.stopsRun(), operation, sweep.position()};
    }
}

SweepOutcome runPasses(const SweepTools& tools, PassPlan& pass, DiskTable& table,
                       const EraseSettings& settings, ByteProgress& progress,
                       PhaseSweep sweepPhase) {
    progress = ByteProgress{runBytes(table, settings), 0};
    SweepOutcome outcome;
    for (int16_t passNumber = 1; passNumber <= settings.passCount && !outcome.aborted;
         ++passNumber) {
        // Once per pass, before the write phase: the verify sweeps compare against these same
        // buffers and this sequence.
        preparePass(tools.machine, tools.bank, passNumber, settings.passCount, pass);
        SweepOperation operation;
        operation.passNumber = pass.passNumber;
        operation.passCount = pass.passCount;
        operation.pattern = pass.pattern;
        sweepPhase(tools, pass, table, operation, progress, outcome);
        // The first unverifiedPasses passes are only written: with 4 passes and 3 unverified, only
        // pass 4 is read back. After an aborted write phase the loop below does not start.
        if (passNumber > settings.unverifiedPasses) {
            operation.kind = SweepKind::verify;
            operation.verifyCount = settings.verifyCount;
            for (operation.repetition = 1;
                 operation.repetition <= settings.verifyCount && !outcome.aborted;
                 ++operation.repetition) {
                sweepPhase(tools, pass, table, operation, progress, outcome);
            }
        }
    }
    return outcome;
}
