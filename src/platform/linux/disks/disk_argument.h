// A DISK argument of the Linux program: the path of a block device or image
// file, and the options that say how the emulated PC presents it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/hidden_sectors.h"
#include "platform/pc/disk_backend.h"
#include "platform/pc/faulty_disk.h"

// One DISK argument: PATH[,OPTION...] or serial=SERIAL[,OPTION...], the
// whole disk whose serial number is SERIAL (a file whose name begins so is
// named ./serial=...). A PATH under /dev/disk/by-id/ or /dev/disk/by-path/
// that no link stands for is the disk that has that name (disk_names.h).
// The options, separated by commas (so a PATH or SERIAL cannot contain a
// comma):
//   sector=N        image files: sector size 512, 1024, 2048, 4096, 8192 or
//                   16384 (default 512); a block device has its own, and N
//                   must match it
//   bios=edd|noparams|chs   how the BIOS presents the disk (default edd);
//                   noparams and chs address 512-byte sectors only
//   fail-write=A-B, fail-read=A-B, corrupt=A-B   faults on sectors A to B
//                   (decimal, A <= B; "A" alone means A-A; repeatable)
//   fail-flush      flushing the disk to stable storage fails
//   hidden=N        image files: the last N sectors (1..2^48) are hidden as
//                   a drive's Host Protected Area hides them: the disk
//                   reports the others only, and no run reaches them
//   hidden-by=hpa|dco   what hides them (default hpa): the area or an overlay
//   unshared        an image (or a loop device over one) on a file system
//                   that keeps its bytes where the program cannot look
//                   (FUSE, a network file system) is taken at the
//                   operator's word that nothing else uses them
// Without the extended drive parameters a BIOS addresses sectors of 512 bytes.
inline constexpr uint16_t chsSectorBytes = 512;

struct DiskRequest {
    // Empty for a disk named by its serial until the disk is found.
    std::string path;
    // serial=SERIAL: the serial number that names the disk.
    std::optional<std::string> serial;
    // Image files: the sector size; block devices report theirs.
    uint16_t sectorSize = 512;
    bool sectorSizeGiven = false;        // sector=N was given
    BiosMode mode = BiosMode::extended;  // bios=edd|noparams|chs
    DiskFaults faults;                   // fail-write=, fail-read=, corrupt=, fail-flush
    HiddenSectors hidden;                // hidden=, hidden-by=
    bool unshared = false;               // unshared
};

// How the request named its disk: "serial=SERIAL", or its path.
std::string diskNameOf(const DiskRequest& request);

// The name that bios= gives the mode: "edd", "noparams" or "chs".
const char* biosModeName(BiosMode mode);

// Parses one DISK argument; on a bad argument returns nothing and sets
// `error` to one clear line.
std::optional<DiskRequest> parseDiskArgument(const std::string& argument, std::string& error);
