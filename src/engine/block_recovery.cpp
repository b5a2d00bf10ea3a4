#include "engine/block_recovery.h"

#include "disks/error_register.h"

namespace {
// After a failed write, writes the block's sectors one at a time, so that
// every sector that takes a write holds the pass's data. Their failures are
// part of the block's one error.
void writeSectorBySector(const SweepTools& tools, const DiskRecord& disk,
                         const BlockRequest& block) {
    const uint16_t sectorBytes = static_cast<uint16_t>(disk.bytesPerSector);
    for (int16_t k = 0; k < block.count; ++k) {
        const BlockRequest sector{TransferDirection::write, block.firstSector + k, 1,
                                  block.buffer.plus(static_cast<uint16_t>(k * sectorBytes))};
        transferBlock(tools.machine, disk, tools.bank.diskAddressPacket, sector);
    }
}
}  // namespace

bool moveBlock(const SweepTools& tools, DiskRecord& disk, int16_t d, const BlockRequest& block) {
    const BiosStatus status =
        transferBlock(tools.machine, disk, tools.bank.diskAddressPacket, block);
    if (!status.failed) {
        return true;
    }
    recordDiskError(disk, block.firstSector);
    tools.runOperator.showTransferError(d, disk.errorCount, block.firstSector, status.ax);
    const BiosStatus reset = resetDisk(tools.machine, disk);
    if (reset.failed) {
        tools.runOperator.showResetFailure(d, reset.ax);
    }
    if (block.direction == TransferDirection::write && block.count > 1) {
        writeSectorBySector(tools, disk, block);
    }
    return false;
}
