// The emulated PC's disks on Linux: the block devices and image files that
// the DISK arguments name or that the machine has.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/disks/disk_argument.h"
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
    // The path that named each disk, in the same order.
    std::vector<std::string> paths;
    std::vector<RefusedDisk> refused;
};

// The disk table lists four drives; no more disks are opened.
inline constexpr std::size_t offeredDiskLimit = 4;

// Opens the disks given on the command line, in their order, until four are
// open; every later one is refused as "beyond the 4 disks the program offers"
// without being opened. Symbolic links are followed. A block device is opened
// for exclusive use (O_EXCL) and with the kernel's size and logical sector
// size; it is refused when it is "in use" (mounted, swap, RAID, LVM or
// another program holds it), "not a whole disk" (a partition), "read-only",
// or "no permission". An image file is locked (flock) and refused as "in use"
// while another run holds it. Its size must be a whole number of sectors: an
// image "smaller than one sector of N bytes", or one whose size is not a
// whole number of sectors (its last bytes could not be erased), is refused.
// A file or block device that a loop device of the machine is bound to is
// refused as "in use as the backing file of /dev/loopN" (or device), and so
// is the whole disk of a partition a loop device is bound to: writing it
// would change the loop device's data behind its back. A path that is missing is
// "not found"; a directory or any other kind of file is refused as no disk;
// a disk named a second time, by any path (a link, another device node, a
// loop device and its backing file, two loop devices that reach the same
// storage, one stacked on another), is refused as "given twice".
//
// A block device opened is asked for its identity and the sectors it hides
// (blockDeviceReport). An image file's model is its file name and its
// firmware "IMAGE"; hidden=N takes sectors off its end (carveHiddenArea),
// and is refused on a block device or where it would leave no sector.
OpenedDisks openDisks(const std::vector<DiskSpec>& requests);
// Without DISK arguments: the machine's whole-disk block devices, opened as
// above, in natural order of their kernel names (sda, sdb, ..., nvme0n1),
// the first four that can be opened.
// Devices that are of no interest (RAM disks, optical drives, empty or
// detached ones) are left out without a word; see wholeDiskNames.
OpenedDisks discoverDisks();
