#include "engine/block_recovery.h"

#include "disks/error_register.h"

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
    return false;
}
