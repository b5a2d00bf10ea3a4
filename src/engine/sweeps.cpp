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
inline constexpr int16_t blocksPerUpdate = 300;

inline constexpr int16_t smallestSectorBytes = 65;
inline constexpr int16_t largestSectorBytes = 16384;

DiskRecord& sweptDisk(Program& program) {
    return program.diskTable.records[program.sweep.currentDisk];
}

OperationText& appendDrive(OperationText& text, const DiskRecord& disk) {
    return text.append(" auf Disk ").append(formatHexPadded(disk.driveNumber, 2)).append('h');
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
        recordDiskError(program);
        printText(program, "VerifyErr ");
    }
}

// The block loop, the tail block and the accounting that write and verify
// sweeps share.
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
        transferAt(program, function, sweep.blockSectors);
        sweep.seqIndex = static_cast<int16_t>((sweep.seqIndex + 1) % program.pass.seqLength);
        sweep.position += sweep.blockSectors;
        sweep.blockIndex += 1;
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
