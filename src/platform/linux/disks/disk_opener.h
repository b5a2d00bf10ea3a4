// The emulated PC's disks on Linux: the block devices and image files that
// the DISK arguments name or that the machine has, opened for the run's
// sole use.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/disks/claims/disk_claim.h"
#include "platform/linux/disks/disk_argument.h"
#include "platform/linux/disks/disk_refusal.h"
#include "platform/linux/disks/identity/drive_health.h"
#include "platform/linux/disks/identity/drive_sanitize.h"
#include "platform/pc/disk_backend.h"

// A disk that was asked for or found but is not offered, and why.
struct RefusedDisk {
    // The path that named it; for a disk found by its serial number or
    // stable name, that name with the path it was found at ("serial=S
    // (/dev/sdb)"), or the name alone.
    std::string path;
    Refusal reason;
};

// The medium the machine booted from: the live system's stick (or CD),
// which is never offered, whether or not anything holds it.
struct BootMedium {
    // "major:minor"; empty when not known.
    std::string deviceNumber;
    // The serial number it told at boot; empty when none: a disk that
    // tells it is the medium too (say, the stick plugged in again).
    std::string serial;
};

// What an offered disk tells beside its identity, for the record of a run.
struct DiskFacts {
    // A block device's kernel name ("sdb"); empty for an image file.
    std::string kernelName;
    // diskBusOf, or "image" for an image file.
    std::string bus;
    // Its names under /dev/disk/ as udev gives them (stableNamesOf).
    std::vector<std::string> stableNames;
    // What it told of its health when it was opened.
    DriveHealth health;
};

struct OpenedDisks {
    // Answers the breaks of the image files' leases; outlives the disks.
    std::unique_ptr<LeaseBreaks> leaseBreaks;
    // In drive-number order (80h upwards); each ready to be added to the
    // BIOS disk service, faults already laid over it.
    std::vector<std::unique_ptr<DiskBackend>> disks;
    // What the program holds of each disk, the path that named it among it,
    // in the same order.
    std::vector<DiskClaim> claims;
    std::vector<DiskFacts> facts;
    // The drive's own erase of each, in the same order: null for an image
    // file and a drive that is not asked.
    std::vector<std::unique_ptr<DriveSanitize>> sanitizers;
    std::vector<RefusedDisk> refused;
};

// Opens the disks given on the command line, in their order, until
// offeredDiskLimit are open. Symbolic links are followed. `reportPath`
// names the run's report file (none when empty).
//
// A disk named by serial=SERIAL is the whole disk of the machine that
// tells that serial number (disksWithSerial); refused where none does, more
// than one does, or SERIAL is empty. A path under /dev/disk/by-id/ or
// /dev/disk/by-path/ that does not exist is the whole disk with that stable
// name (disksWithStableName), refused likewise.
//
// First of all, before anything else is asked and before the limit, the
// boot medium is refused ("the boot medium"): the block device of its
// device number, a partition of it, and a whole disk that tells its serial
// number. It is never opened, and so never claimed: the live system's
// report partition on it may be mounted, or not.
//
// Whether a disk is in use is decided for the storage beneath its name (see
// disk_claim.h): a loop device with its backing file or device, down a
// stack of loop devices; an image on overlayfs by its file in the upper
// layer, which is opened and written in its place.
//
// A disk is refused as in use, before it is opened, when the kernel says
// that something else uses that storage: mounted (a block device, one of
// its partitions, or an image mounted straight from its file or served by a
// FUSE daemon, "in use: mounted at DIR"), used as swap, held by other block
// devices (device mapper, RAID), bound to another loop device ("in use as
// the backing file of /dev/loopN" or device, and the whole disk of a
// partition a loop device is bound to: writing it would change the loop
// device's data behind its back), or leased by another process (another
// run: opening it would break that lease); for a loop device "its backing
// file" is named as what is in use. A disk that holds the report file, or
// on which the report file lies, is refused. An image whose data still lies
// in an overlay's lower layer, whose upper file cannot be told for certain,
// or that lies on a file system that keeps its bytes where the program
// cannot look (FUSE, a network file system) is refused; the last is taken
// when the request says `unshared`.
// Then a block device is opened for exclusive use (O_EXCL) and with the
// kernel's size and logical sector size; it is refused when it is "in use"
// (another program holds it), "not a whole disk" (a partition),
// "read-only", or "no permission", and where not every process can be seen
// (an ordinary user). An image file is locked and leased (see disk_claim.h)
// and refused as in use while another run holds it or anyone else has it
// open ("in use: open in process PID (NAME)" where the process can be
// seen), and where it can be neither leased nor every process seen. Its
// size must be a whole number of sectors: an image "smaller than one sector
// of N bytes", or one whose size is not a whole number of sectors (its last
// bytes could not be erased), is refused. A path that is missing is "not
// found"; a directory or any other kind of file is refused as no disk; a
// disk named a second time, by any path (a link, another device node, an
// overlay's file and its upper file), is refused as "given twice".
//
// Every disk after those is refused as "beyond the N disks the program
// offers" (N the limit), or as in use where the kernel says so without an
// open; it is never opened or held.
//
// A block device opened is asked for its identity and the sectors it hides
// (blockDeviceReport), for its health (driveHealth) and for the erase it
// offers itself (blockDeviceSanitize), with queries only. An image file's
// model is its file name and its firmware "IMAGE"; hidden=N takes sectors
// off its end (carveHiddenArea), and is refused on a block device or where
// it would leave no sector.
OpenedDisks openDisks(const std::vector<DiskRequest>& requests, const std::string& reportPath = {},
                      const BootMedium& bootMedium = {});
// Without DISK arguments: the machine's whole-disk block devices, opened as
// above: its own disks in natural order of their kernel names (sda, sdb,
// ..., nvme0n1), then its bound loop devices, the first offeredDiskLimit
// that can be opened. Devices that are of no interest (RAM disks, optical
// drives, empty or detached ones) are left out without a word; see
// wholeDiskNames. The disks that `kept` names, found as DISKs are, are
// refused as "kept (--keep)" and never opened; one of them that cannot be
// found is refused under its name, "--keep=NAME".
OpenedDisks discoverDisks(const std::string& reportPath = {}, const BootMedium& bootMedium = {},
                          const std::vector<DiskRequest>& kept = {});
