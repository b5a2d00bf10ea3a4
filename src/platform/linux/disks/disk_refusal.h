// Why a disk is not offered, or not erased after all: typed reasons with the
// details they name, ranked, and the one table that gives each its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/bios_calls.h"

// As many disks as the program lists; no more are opened.
inline constexpr std::size_t offeredDiskLimit = listedHardDisks;

// The kinds, most serious first: those that say that someone else uses the
// storage (so it must not be erased) come before those that say that the
// program cannot or will not take it. Where the storage beneath a disk is
// in use (the backing file of a loop device), `part` names it ("its
// backing file").
enum class RefusalKind {
    // The medium the machine booted from (or a disk of its serial number):
    // never looked at further, never opened.
    bootMedium,
    // Named by --keep: never opened.
    kept,
    // The report file of the run is this disk, or lies on it: what the
    // program itself will write to tells first, before a mount of it.
    holdsReport,
    // `where` is mounted there; with `part`, that partition of it is.
    mounted,
    // In use as swap (with `part`: that partition of it).
    swap,
    // Held by the block devices `where` (device mapper, RAID), by sysfs'
    // holders (with `part`: that partition of it is).
    heldByDevices,
    // The backing file or device of the loop device `where`.
    backsLoopFile,
    backsLoopDevice,
    // A partition of the disk backs the loop device `where`.
    partitionBacksLoop,
    // Open in the process `where` ("1234 (sleep)"), or leased by it.
    openInProcess,
    // Opened by someone else since it was offered: its lease was broken.
    openedSinceOffered,
    // The kernel refused the exclusive claim, without saying who holds it.
    inUse,
    // An image on the overlay at `where` whose data lies in a lower layer
    // still: writing through the overlay would copy it up and leave those
    // bytes as they are.
    inLowerLayer,
    // An image on the overlay at `where` whose own file in the upper layer
    // cannot be found for certain.
    overlayUnresolved,
    // An image on the file system `where` ("fuse.sshfs") that keeps its
    // bytes where the program cannot look, not named `unshared`.
    storageUnseen,
    // Not every process can be seen, and the image cannot be leased.
    usersUnseen,
    // Not every process can be seen, and a block device's exclusive claim
    // keeps out no plain writer.
    deviceUsersUnseen,
    // Its path names other storage than the one offered.
    replacedSinceOffered,
    changedWhileOpening,
    // The same storage as the DISK `where` given earlier.
    givenTwice,
    notWholeDisk,
    readOnly,
    noPermission,
    noMedium,
    // The size could not be asked for; `error` is the errno.
    sizeUnknown,
    // `sectorSize` bytes are more than the image holds.
    smallerThanOneSector,
    // `bytes` are not a whole number of `sectorSize` sectors.
    partialLastSector,
    unsupportedSectorSize,
    // The device has `sectorSize`-byte sectors, sector= asked for `askedSectorSize`.
    sectorSizeNotAsked,
    // bios=chs and bios=noparams address 512-byte sectors, not `sectorSize`.
    sectorSizeWithoutExtensions,
    // hidden= asks for a hidden area on a block device, whose hidden area is
    // the drive's own.
    hiddenOnBlockDevice,
    // hidden=`hiddenSectors` leaves none of the image's `diskSectors`.
    hiddenLeavesNoSector,
    notFound,
    // serial= named no serial number.
    emptySerial,
    // No whole disk tells the serial number.
    noDiskWithSerial,
    // The whole disks `where` ("sdb, sdc") all tell the serial number.
    serialOfSeveral,
    // No link of the stable name exists, and no whole disk has it.
    noDiskWithStableName,
    // The whole disks `where` all have the stable name.
    stableNameOfSeveral,
    directory,
    neitherDeviceNorImage,
    // An error the kernel gave and nothing above names; `error` is the errno.
    systemError,
    // After the offeredDiskLimit disks the program offers; never opened.
    beyondOfferedDisks,
};

struct Refusal {
    RefusalKind kind = RefusalKind::systemError;
    std::string where;
    std::string part;
    uint64_t bytes = 0;
    uint32_t sectorSize = 0;
    uint32_t askedSectorSize = 0;
    int error = 0;
    int64_t hiddenSectors = 0;
    int64_t diskSectors = 0;
};

// The refusal of `kind` with nothing more to name.
inline Refusal refusalOf(RefusalKind kind) {
    return Refusal{kind, {}, {}, 0, 0, 0, 0};
}
// The refusal of `kind` that names `where`.
inline Refusal refusalAt(RefusalKind kind, std::string where) {
    return Refusal{kind, std::move(where), {}, 0, 0, 0, 0};
}

// Whether `a` tells more urgently than `b` why the disk is not taken.
inline bool moreSerious(const Refusal& a, const Refusal& b) {
    return a.kind < b.kind;
}

// Keeps in `worst` the more serious of it and `candidate`.
inline void keepMoreSerious(std::optional<Refusal>& worst,
                            const std::optional<Refusal>& candidate) {
    if (candidate && (!worst || moreSerious(*candidate, *worst))) {
        worst = candidate;
    }
}

// The refusal for a failed open or lock of a disk, by its errno.
Refusal openFailure(int error);

// The English text of a refusal, as the program names it after exit.
std::string refusalText(const Refusal& refusal);
