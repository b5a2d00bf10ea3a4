#include "engine/sweeps.h"

#include "bios/block_transfer.h"
#include "disks/error_register.h"
#include "engine/block_recovery.h"
#include "format/number_format.h"

namespace {
// Hand-overs to the progress display: before block 2, then every 300 blocks.
inline constexpr int16_t firstCountdown = 3;
inline constexpr int16_t blocksPerUpdate = maxRunBlocks;

inline constexpr int16_t smallestSectorBytes = 65;

int64_t min64(int64_t a, int64_t b) {
    return a < b ? a : b;
}

// A block of disk d at `position` read back different from what was written.
void reportMismatch(EraseJob& job, int16_t d, int64_t position) {
    DiskRecord& disk = job.table.records[d];
    recordDiskError(disk, position);
    job.display.showVerifyError(d, disk.errorCount, position);
}

// Moves `count` sectors at `position` of disk d; a read is compared with
// `source`, the buffer the write sweep of this pass took for the same block.
// Failures are counted and shown; the sweep goes on either way.
void transferAt(EraseJob& job, int16_t d, uint16_t function, int64_t position, int16_t count,
                int16_t source) {
    const DiskRecord& disk = job.table.records[d];
    const PatternBank& bank = job.bank;
    const int16_t buffer = function == writeFunction ? source : readBackBuffer;
    if (!moveBlock(job, d, {function, position, count, bank.buffers[buffer]}) ||
        function != readFunction) {
        return;
    }
    const uint16_t bytes = static_cast<uint16_t>(count * disk.bytesPerSector);
    if (!job.platform.equalFar(bank.buffers[readBackBuffer], bank.buffers[source], bytes)) {
        reportMismatch(job, d, position);
    }
}

// Hands the platform `blocks` whole blocks of disk d from `position` on at
// once, each with the buffer the block loop takes for it from `seqIndex` on:
// a write writes it from there, a read compares it with it.
RunResult transferRun(EraseJob& job, int16_t d, uint16_t function, int64_t position,
                      int16_t seqIndex, int16_t blocks) {
    const DiskRecord& disk = job.table.records[d];
    BlockRun& run = job.blockRun;
    run.driveNumber = static_cast<uint8_t>(disk.driveNumber);
    run.firstSector = position;
    run.blockSectors = static_cast<uint16_t>(blockSectorsOf(disk));
    run.blockCount = blocks;
    for (int16_t i = 0; i < blocks; ++i) {
        run.blockBuffers[i] = job.bank.buffers[job.pass.blockSequence[seqIndex]];
        seqIndex = static_cast<int16_t>((seqIndex + 1) % job.pass.seqLength);
    }
    return function == writeFunction ? job.platform.writeBlockRun(run)
                                     : job.platform.readBlockRun(run);
}

// Puts the writes of a write sweep on stable storage. A failure is one more
// error of the disk, at the sweep's last block.
void flushWrites(EraseJob& job, int16_t d, int64_t lastBlock) {
    DiskRecord& disk = job.table.records[d];
    const uint16_t ax = job.platform.flushDisk(static_cast<uint8_t>(disk.driveNumber));
    if (ax != 0) {
        recordDiskError(disk, lastBlock);
        job.display.showTransferError(d, disk.errorCount, lastBlock, ax);
    }
}

// Hands over to the display; false when the run is to stop, because the
// operator confirmed an abort or the machine was asked to end the program.
bool handOver(EraseJob& job, const HandOver& progress) {
    const bool goOn = job.display.handOver(progress);
    return goOn && !job.platform.stopRequested();
}

// The block loop, the tail block and the accounting that write and verify
// sweeps share. A stop at a hand-over takes effect after the block that
// follows it. A write sweep ends with a flush, stopped or not. The whole
// blocks up to the next hand-over go to the platform as one run; where it
// cannot move them, or any of them failed, they go one by one, so that every
// failure is found and shown in its own block.
SweepOutcome sweepDisk(EraseJob& job, int16_t d, uint16_t function,
                       const OperationText& operation) {
    const DiskRecord& disk = job.table.records[d];
    ByteProgress& progress = job.progress;
    const int16_t seqLength = job.pass.seqLength;
    const int16_t blockSectors = blockSectorsOf(disk);
    const int64_t blockCount = disk.sectorCount / blockSectors;

    SweepOutcome outcome;
    outcome.operation = operation;
    int16_t countdown = firstCountdown;
    int64_t position = 0;
    int64_t lastBlock = 0;
    int16_t seqIndex = 0;
    bool goOn = true;
    int64_t blockIndex = 0;
    while (blockIndex < blockCount && goOn) {
        if (--countdown <= 0) {
            progress.bytesDone =
                progress.bytesBase + static_cast<double>(position * disk.bytesPerSector);
            goOn = handOver(job,
                            {position, disk.sectorCount, progress.bytesDone, progress.totalBytes});
            countdown = blocksPerUpdate;
        }
        // After a stop only the block that was due is still moved.
        const auto runBlocks =
            static_cast<int16_t>(goOn ? min64(countdown, blockCount - blockIndex) : 1);
        const RunResult batch = runBlocks > 1
                                    ? transferRun(job, d, function, position, seqIndex, runBlocks)
                                    : RunResult{};
        for (int16_t k = 0; k < runBlocks; ++k) {
            // The countdown steps of the run's later blocks reach no hand-over.
            if (k > 0) {
                --countdown;
            }
            if (!batch.moved) {
                transferAt(job, d, function, position, blockSectors,
                           job.pass.blockSequence[seqIndex]);
            } else if (batch.differing.has(k)) {
                reportMismatch(job, d, position);
            }
            seqIndex = static_cast<int16_t>((seqIndex + 1) % seqLength);
            lastBlock = position;
            position += blockSectors;
            ++blockIndex;
        }
    }
    const int16_t tailSectors = static_cast<int16_t>(disk.sectorCount % blockSectors);
    if (goOn && tailSectors > 0) {
        transferAt(job, d, function, position, tailSectors, job.pass.blockSequence[seqIndex]);
        lastBlock = position;
    }
    if (function == writeFunction) {
        flushWrites(job, d, lastBlock);
    }
    if (!goOn) {
        outcome.aborted = true;
        outcome.position = position;
        return outcome;
    }
    progress.bytesBase += diskBytes(disk);
    progress.bytesDone = progress.bytesBase;
    outcome.position = disk.sectorCount;
    outcome.aborted = !handOver(
        job, {disk.sectorCount, disk.sectorCount, progress.bytesDone, progress.totalBytes, true});
    return outcome;
}

OperationText& appendDrive(OperationText& text, const DiskRecord& disk) {
    return text.append(" auf Disk ").append(formatHexPadded(disk.driveNumber, 2)).append('h');
}

// Shows the sweep's operation and runs it.
SweepOutcome runSweep(EraseJob& job, int16_t d, SweepKind kind, OperationText operation) {
    appendDrive(operation, job.table.records[d]);
    job.display.showOperation(operation, kind);
    return sweepDisk(job, d, kind == SweepKind::write ? writeFunction : readFunction, operation);
}
}  // namespace

bool hasErasableSectorSize(const DiskRecord& disk) {
    return disk.bytesPerSector >= smallestSectorBytes && disk.bytesPerSector <= blockBytes;
}

int16_t blockSectorsOf(const DiskRecord& disk) {
    return static_cast<int16_t>(blockBytes / disk.bytesPerSector);
}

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
    return bytes * sweeps;
}

void releaseUnchosenDisks(EraseJob& job) {
    const DiskTable& table = job.table;
    for (int16_t d = 0; d < table.diskCount; ++d) {
        if (!table.records[d].selected) {
            job.platform.releaseDisk(static_cast<uint8_t>(table.records[d].driveNumber));
        }
    }
}

void resetChosenDisks(EraseJob& job) {
    const DiskTable& table = job.table;
    for (int16_t d = 0; d < table.diskCount; ++d) {
        if (!table.records[d].selected) {
            continue;
        }
        const BiosStatus status = resetDisk(job.platform, table.records[d]);
        if (status.failed) {
            job.display.showResetFailure(d, status.ax);
        }
    }
}

SweepOutcome runPasses(EraseJob& job) {
    const EraseSettings& settings = job.settings;
    const DiskTable& table = job.table;
    SweepOutcome outcome;
    // Runs `sweep` on every chosen disk until one of them stops the run.
    const auto sweepChosen = [&](auto sweep) {
        for (int16_t d = 0; d < table.diskCount && !outcome.aborted; ++d) {
            if (table.records[d].selected) {
                outcome = sweep(d);
            }
        }
    };
    for (int16_t passNumber = 1; passNumber <= settings.passCount && !outcome.aborted;
         ++passNumber) {
        preparePass(job.platform, job.bank, passNumber, settings.passCount, job.pass);
        sweepChosen([&](int16_t d) { return writeSweep(job, d); });
        if (passNumber > settings.unverifiedPasses) {
            for (int16_t repetition = 1; repetition <= settings.verifyCount; ++repetition) {
                sweepChosen([&](int16_t d) { return verifySweep(job, d, repetition); });
            }
        }
    }
    return outcome;
}

SweepOutcome writeSweep(EraseJob& job, int16_t d) {
    if (!hasErasableSectorSize(job.table.records[d])) {
        return {};
    }
    const PassPlan& pass = job.pass;
    OperationText operation = "Schreiben (";
    operation.append(pass.patternName).append(") ").append(pass.passLabel);
    return runSweep(job, d, SweepKind::write, operation);
}

SweepOutcome verifySweep(EraseJob& job, int16_t d, int16_t repetition) {
    if (!hasErasableSectorSize(job.table.records[d])) {
        return {};
    }
    const PassPlan& pass = job.pass;
    OperationText operation = cp437("Prüfen ");
    operation.append(trimmedNumberText(repetition))
        .append('/')
        .append(trimmedNumberText(job.settings.verifyCount))
        .append(" nach Schr. ")
        .append(pass.passLabel)
        .append(" (")
        .append(pass.patternName)
        .append(')');
    return runSweep(job, d, SweepKind::verify, operation);
}
