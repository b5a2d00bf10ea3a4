#include "engine/sweeps.h"

#include "bios/block_transfer.h"
#include "console/console.h"
#include "console/number_format.h"
#include "console/progress_monitor.h"
#include "engine/error_register.h"
#include "engine/pass_plan.h"
#include "flow/program.h"

namespace {
// Hand-overs to the progress monitor: before block 2, then every 300 blocks.
inline constexpr int16_t firstCountdown = 3;
inline constexpr int16_t blocksPerUpdate = maxRunBlocks;

int64_t min64(int64_t a, int64_t b) {
    return a < b ? a : b;
}

inline constexpr int16_t smallestSectorBytes = 65;
inline constexpr int16_t largestSectorBytes = 16384;

DiskRecord& sweptDisk(Program& program) {
    return program.diskTable.records[program.sweep.currentDisk];
}

OperationText& appendDrive(OperationText& text, const DiskRecord& disk) {
    return text.append(" auf Disk ").append(formatHexPadded(disk.driveNumber, 2)).append('h');
}

void reportMismatch(Program& program) {
    recordDiskError(program);
    printText(program, "VerifyErr ");
}

// Moves `count` sectors at `position`; a read is compared with the buffer
// the write sweep of this pass took for the same block.
void transferAt(Program& program, uint16_t function, int16_t count) {
    TransferRequest& transfer = program.transfer;
    const int16_t source = program.pass.blockSequence[program.sweep.seqIndex];
    transfer.transferFunction = function;
    transfer.transferCount = count;
    transfer.transferBuffer = function == writeFunction ? source : readBackBuffer;
    transferBlock(program);
    if (function != readFunction || !transfer.transferOk) {
        return;
    }
    const uint16_t bytes = static_cast<uint16_t>(count * sweptDisk(program).bytesPerSector);
    const PatternBank& bank = program.bank;
    if (!program.platform.equalFar(bank.buffers[readBackBuffer], bank.buffers[source], bytes)) {
        reportMismatch(program);
    }
}

// Hands the platform `blocks` whole blocks from `position` on at once, each
// with the buffer the block loop would take. True when it moved them all.
bool transferRun(Program& program, uint16_t function, int64_t blocks) {
    const SweepState& sweep = program.sweep;
    const PassPlan& pass = program.pass;
    BlockRun& run = program.blockRun;
    run.driveNumber = static_cast<uint8_t>(sweptDisk(program).driveNumber);
    run.firstSector = sweep.position;
    run.blockSectors = static_cast<uint16_t>(sweep.blockSectors);
    run.blockCount = static_cast<int16_t>(blocks);
    int16_t seqIndex = sweep.seqIndex;
    for (int16_t i = 0; i < run.blockCount; ++i) {
        run.blockBuffers[i] = program.bank.buffers[pass.blockSequence[seqIndex]];
        seqIndex = static_cast<int16_t>((seqIndex + 1) % pass.seqLength);
    }
    return function == writeFunction ? program.platform.writeBlockRun(run)
                                     : program.platform.readBlockRun(run);
}

// Block `block` of the run just read, compared as transferAt compares.
void compareRunBlock(Program& program, int16_t block) {
    const int16_t source = program.pass.blockSequence[program.sweep.seqIndex];
    const uint16_t bytes =
        static_cast<uint16_t>(program.sweep.blockSectors * sweptDisk(program).bytesPerSector);
    if (!program.platform.equalReadBack(block, program.bank.buffers[source], bytes)) {
        reportMismatch(program);
    }
}

// The block loop, the tail block and the accounting that write and verify
// sweeps share. The whole blocks up to the next hand-over go to the platform
// as one run; where it cannot move them, or any of them failed, they go one
// by one, so that every failure is found and shown in its own block.
void sweepDisk(Program& program, uint16_t function) {
    const DiskRecord& disk = sweptDisk(program);
    SweepState& sweep = program.sweep;
    ProgressState& progress = program.progress;
    const bool& continueRun = program.run.continueRun;

    sweep.blockSectors = static_cast<int16_t>(blockBytes / disk.bytesPerSector);
    sweep.blockCount = disk.sectorCount / sweep.blockSectors;
    sweep.progressCountdown = firstCountdown;
    sweep.position = 0;
    sweep.seqIndex = 0;
    sweep.blockIndex = 0;

    while (sweep.blockIndex < sweep.blockCount && continueRun) {
        if (--sweep.progressCountdown <= 0) {
            progress.bytesDone =
                progress.bytesBase + static_cast<double>(sweep.position * disk.bytesPerSector);
            updateProgress(program);
            sweep.progressCountdown = blocksPerUpdate;
        }
        // After an abort only the block that was due is still moved.
        const int64_t runBlocks =
            continueRun ? min64(sweep.progressCountdown, sweep.blockCount - sweep.blockIndex) : 1;
        const bool batched = runBlocks > 1 && transferRun(program, function, runBlocks);
        for (int64_t k = 0; k < runBlocks; ++k) {
            // The countdown steps of the run's later blocks reach no hand-over.
            if (k > 0) {
                --sweep.progressCountdown;
            }
            if (!batched) {
                transferAt(program, function, sweep.blockSectors);
            } else if (function == readFunction) {
                compareRunBlock(program, static_cast<int16_t>(k));
            }
            sweep.seqIndex = static_cast<int16_t>((sweep.seqIndex + 1) % program.pass.seqLength);
            sweep.position += sweep.blockSectors;
            sweep.blockIndex += 1;
        }
    }
    if (!continueRun) {
        return;
    }
    const int16_t tailSectors = static_cast<int16_t>(disk.sectorCount % sweep.blockSectors);
    if (tailSectors > 0) {
        transferAt(program, function, tailSectors);
    }
    progress.bytesBase += diskBytes(disk);
    progress.bytesDone = progress.bytesBase;
    sweep.position = disk.sectorCount;
    updateProgress(program);
}
}  // namespace

bool hasErasableSectorSize(const DiskRecord& disk) {
    return disk.bytesPerSector >= smallestSectorBytes && disk.bytesPerSector <= largestSectorBytes;
}

void runPasses(Program& program) {
    const EraseSettings& settings = program.settings;
    const DiskTable& table = program.diskTable;
    const bool& continueRun = program.run.continueRun;
    const auto sweepSelected = [&](auto sweep) {
        for (int16_t d = 0; d < table.diskCount; ++d) {
            if (table.records[d].selected && continueRun) {
                program.sweep.currentDisk = d;
                sweep();
            }
        }
    };
    for (int16_t passNumber = 1; passNumber <= settings.passCount; ++passNumber) {
        if (continueRun) {
            program.pass.passNumber = passNumber;
            preparePass(program);
        }
        sweepSelected([&] { writeSweep(program); });
        if (passNumber > settings.unverifiedPasses) {
            for (int16_t repetition = 1; repetition <= settings.verifyCount; ++repetition) {
                sweepSelected([&] { verifySweep(program, repetition); });
            }
        }
    }
}

void writeSweep(Program& program) {
    const DiskRecord& disk = sweptDisk(program);
    if (!hasErasableSectorSize(disk)) {
        return;
    }
    const PassPlan& pass = program.pass;
    OperationText& operation = program.run.currentOperation;
    operation = "Schreiben (";
    operation.append(pass.patternName).append(") ").append(pass.passLabel);
    appendDrive(operation, disk);
    setColour(program, colour::brown, colour::black);
    showOperation(program);
    sweepDisk(program, writeFunction);
}

void verifySweep(Program& program, int16_t repetition) {
    const DiskRecord& disk = sweptDisk(program);
    if (!hasErasableSectorSize(disk)) {
        return;
    }
    const PassPlan& pass = program.pass;
    OperationText& operation = program.run.currentOperation;
    operation = cp437("Prüfen ");
    operation.append(trimmedNumberText(repetition))
        .append('/')
        .append(trimmedNumberText(program.settings.verifyCount))
        .append(" nach Schr. ")
        .append(pass.passLabel)
        .append(" (")
        .append(pass.patternName)
        .append(')');
    appendDrive(operation, disk);
    setColour(program, colour::green, colour::black);
    showOperation(program);
    sweepDisk(program, readFunction);
}

void showOperation(Program& program) {
    const OperationText& operation = program.run.currentOperation;
    moveCursor(program, 3, 23);
    printText(program, operation);
    printBlanks(program, static_cast<int16_t>(operationColumns - operation.length));
}
