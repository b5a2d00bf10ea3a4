#include "engine/block_recovery.h"

#include "disks/error_register.h"

namespace {
// After a failed write, writes the block's sectors one at a time, so that
// every sector that takes a write holds the pass's data. Their failures are
// part of the block's one error.
void writeSectorBySector(EraseJob& job, const DiskRecord& disk, const BlockRequest& block) {
    const uint16_t sectorBytes = static_cast<uint16_t>(disk.bytesPerSector);
    for (int16_t k = 0; k < block.count; ++k) {
        const BlockRequest sector{writeFunction, block.firstSector + k, 1,
                                  block.buffer.plus(static_cast<uint16_t>(k * sectorBytes))};
        transferBlock(job.platform, disk, job.bank.diskAddressPacket, sector);
    }
}
}  // namespace

bool moveBlock(EraseJob& job, int16_t d, const BlockRequest& block) {
    DiskRecord& disk = job.table.records[d];
    const BiosStatus status = transferBlock(job.platform, disk, job.bank.diskAddressPacket, block);
    if (!status.failed) {
        return true;
    }
    recordDiskError(disk, block.firstSector);
    job.display.showTransferError(d, disk.errorCount, block.firstSector, status.ax);
    const BiosStatus reset = resetDisk(job.platform, disk);
    if (reset.failed) {
        job.display.showResetFailure(d, reset.ax);
    }
    if (block.function == writeFunction && block.count > 1) {
        writeSectorBySector(job, disk, block);
    }
    return false;
}
