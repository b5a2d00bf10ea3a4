// The emulated PC's disks on Linux: the DISK arguments, and the block
// devices and image files behind them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/disk_backend.h"
#include "platform/pc/disk_faults.h"

// One DISK argument: PATH[,OPTION...]. The options, separated by commas (so
// a PATH cannot contain a comma):
//   sector=N        image files: sector size 512, 1024, 2048, 4096, 8192 or
//                   16384 (default 512); a block device has its own, and N
//                   must match it
//   bios=edd|noparams|chs   how the BIOS presents the disk (default edd);
//                   noparams and chs address 512-byte sectors only
//   fail-write=A-B, fail-read=A-B, corrupt=A-B   faults on sectors A to B
//                   (decimal, A <= B; "A" alone means A-A; repeatable)
// Without the extended drive parameters a BIOS addresses sectors of 512 bytes.
inline constexpr uint16_t chsSectorBytes = 512;

struct DiskSpec {
    std::string path;
    // Image files: the sector size; block devices report theirs.
    uint16_t sectorSize = 512;
    bool sectorSizeGiven = false;        // sector=N was given
    BiosMode mode = BiosMode::extended;  // bios=edd|noparams|chs
    DiskFaults faults;                   // fail-write=A-B, fail-read=A-B, corrupt=A-B
};

// Parses one DISK argument; on a bad argument returns nothing and sets
// `error` to one clear line.
std::optional<DiskSpec> parseDiskArgument(const std::string& argument, std::string& error);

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
