/*
 * Asks an open descriptor how large its disk is, and refuses a disk whose extent the run could not
 * address in whole sectors. A block device answers through the kernel's ioctls; an image file's
 * length is divided by the sector size that the caller gives.
 */
#include "platform/linux/disks/disk_measure.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>

std::variant<DiskExtent, Refusal> measureBlockDevice(int fd) {
    int readOnly = 0;
    int sectorSize = 0;
    DiskExtent extent;
    if (ioctl(fd, BLKROGET, &readOnly) != 0 || ioctl(fd, BLKGETSIZE64, &extent.bytes) != 0 ||
        ioctl(fd, BLKSSZGET, &sectorSize) != 0) {
        Refusal refusal = refusalOf(RefusalKind::sizeUnknown);
        refusal.error = errno;
        return refusal;
    }
    if (readOnly != 0) {
        return refusalOf(RefusalKind::readOnly);
    }
    extent.sectorSize = static_cast<uint32_t>(sectorSize);
    return extent;
}

std::variant<DiskExtent, Refusal> measureImageFile(int fd, uint16_t sectorSize) {
    struct stat opened {};
    if (fstat(fd, &opened) != 0) {
        Refusal failure = refusalOf(RefusalKind::systemError);
        failure.error = errno;
        return failure;
    }
    const DiskExtent extent{static_cast<uint64_t>(opened.st_size), sectorSize};
    // One refusal serves both cases below and carries the numbers. With 512-byte sectors, 511
    // bytes are too small and 1000 leave 488 over.
    Refusal refusal = refusalOf(RefusalKind::smallerThanOneSector);
    refusal.bytes = extent.bytes;
    refusal.sectorSize = sectorSize;
    if (extent.bytes < sectorSize) {
        return refusal;
    }
    if (extent.bytes % sectorSize != 0) {
        refusal.kind = RefusalKind::partialLastSector;
        return refusal;
    }
    return extent;
}
