/*
 * Moves a run's blocks in order and books a failed block or a differing read as one error on the
 * disk's record. Both move and account end in tell, where a null result means move now and a given
 * one is reported, or moved again if the run failed. As a runner, start does all the work and
 * finish only clears the started drive.
 */
#include "engine/block_by_block.h"

#include "disks/error_register.h"

namespace {
// After a failed write, writes the block's sectors one at a time, so that
// every sector that takes a write holds the pass's data. Their failures are
// part of the block's one error.
void writeSectorBySector(Machine& machine, FarAddress packet, const DiskRecord& disk,
                         const BlockRequest& block) {
    const uint16_t sectorBytes = static_cast<uint16_t>(disk.bytesPerSector);
    for (int16_t k = 0; k < block.count; ++k) {
        // With 512-byte sectors, k = 3 writes from byte 1536 of the block's buffer.
        const BlockRequest sector{TransferDirection::write, block.firstSector + k, 1,
                                  block.buffer.plus(static_cast<uint16_t>(k * sectorBytes))};
        transferBlock(machine, disk, packet, sector);
    }
}
}  // namespace

bool BlockByBlock::start(const BlockRun& run) {
    move(run);
    started_ = run.driveNumber;
    return true;
}

RunResult BlockByBlock::finish(uint8_t /*driveNumber*/) {
    started_ = 0;
    // An empty, moved result keeps the sweep from calling account, which would count the same
    // errors twice.
    return RunResult{true, {}};
}

void BlockByBlock::move(const BlockRun& run) {
    tell(run, nullptr);
}

void BlockByBlock::account(const BlockRun& run, const RunResult& result) {
    tell(run, &result);
}

void BlockByBlock::tell(const BlockRun& run, const RunResult* result) {
    int16_t d = 0;
    // The last record is taken unchecked, which relies on the run's drive being in the table.
    while (d < table_.diskCount - 1 && table_.records[d].driveNumber != run.driveNumber) {
        ++d;
    }
    DiskRecord& disk = table_.records[d];
    const bool write = run.direction == TransferDirection::write;
    const FarAddress readBack = bank_.buffers[readBackBuffer];
    const auto sectors = static_cast<int16_t>(run.blockSectors);
    const auto bytes = static_cast<uint16_t>(sectors * disk.bytesPerSector);
    int64_t position = run.firstSector;
    for (int16_t k = 0; k < run.blockCount; ++k) {
        bool differs = result != nullptr && result->differing.has(k);
        if (result == nullptr || !result->moved) {
            const FarAddress buffer = run.blockBuffers[k];
            const BlockRequest block{run.direction, position, sectors, write ? buffer : readBack};
            // The transfer must come first, as it fills the read-back buffer; if it fails, the
            // comparison is skipped and the block counts one error, not two.
            differs =
                moveBlock(disk, d, block) && !write && !machine_.equalFar(readBack, buffer, bytes);
        }
        if (differs) {
            recordDiskError(disk, position);
            runOperator_.showVerifyError(d, disk.errorCount, position);
        }
        position += sectors;
    }
}

bool BlockByBlock::moveBlock(DiskRecord& disk, int16_t d, const BlockRequest& block) {
    const BiosStatus status = transferBlock(machine_, disk, bank_.diskAddressPacket, block);
    if (!status.failed) {
        return true;
    }
    recordDiskError(disk, block.firstSector);
    runOperator_.showTransferError(d, disk.errorCount, block.firstSector, status.ax);
    const BiosStatus reset = resetDisk(machine_, disk);
    if (reset.failed) {
        runOperator_.showResetFailure(d, reset.ax);
    }
    // A one-sector block has no smaller part to try.
    if (block.direction == TransferDirection::write && block.count > 1) {
        writeSectorBySector(machine_, bank_.diskAddressPacket, disk, block);
    }
    // Stays false even when every single-sector write succeeded.
    return false;
}
