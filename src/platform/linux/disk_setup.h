// The emulated PC's disks on Linux: the DISK arguments, and the block
// devices and image files behind them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/disk_argument.h"
#include "platform/pc/disk_backend.h"

// A disk that was asked for or found but is not offered, and why.
struct RefusedDisk {
    std::string path;
    std::string reason;  // "in use", "no permission", "read-only", "not a whole disk", ...
};

struct OpenedDisks {
    // In drive-number order (80h upwards); each ready to be added to the
    // BIOS disk service, faults already laid over it.
    std::vector<std::unique_ptr<DiskBackend>> disks;
    std::vector<RefusedDisk> refused;
};

// Opens the disks given on the command line, in their order. Symbolic links
// are followed. A block device is opened for exclusive use (O_EXCL) and with
// the kernel's size and logical sector size; it is refused when it is "in use"
// (mounted, swap, RAID, LVM or another program holds it), "not a whole disk"
// (a partition), "read-only", or "no permission". An image file is locked
// (flock) and refused as "in use" while another run holds it; its size is
// that of the file in whole sectors (a partial last sector is not part of the
// disk), and an image "smaller than one sector of N bytes" is refused. A path
// that is missing is "not found"; a directory or any other kind of file is
// refused as no disk; a disk named a second time, by any path, is refused as
// "given twice".
OpenedDisks openDisks(const std::vector<DiskSpec>& requests);
// Without DISK arguments: the machine's whole-disk block devices, opened as
// above, in natural order of their kernel names (sda, sdb, ..., nvme0n1).
// Devices that are of no interest (RAM disks, optical drives, empty or
// detached ones) are left out without a word; see wholeDiskNames.
OpenedDisks discoverDisks();
