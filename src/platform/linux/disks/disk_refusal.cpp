/*
 * Turns a refusal into words, and a failed system call into a refusal. openFailure sorts an errno
 * into a kind, keeping the number only where no kind fits it; refusalText later builds the
 * sentence from the kind and the detail fields that kind uses. Neither keeps state or asks the
 * system about the disk, so whoever makes a Refusal must fill in the fields its text reads: one
 * left at its default shows up as a gap or a 0 in the sentence.
 */
#include "platform/linux/disks/disk_refusal.h"

#include <cerrno>
#include <cstring>

namespace {

// "in use: mounted at /boot", or for a partition "in use: sdb1 is mounted at /boot".
std::string inUseText(const Refusal& refusal, const char* what) {
    // `where` follows `what` directly, so each `what` passed in must end with a space.
    return "in use: " + (refusal.part.empty() ? std::string() : refusal.part + " is ") + what +
           refusal.where;
}

}  // namespace

// Takes the errno value itself, so the caller must save it before another call can overwrite it.
// The result names neither `where` nor `part`, as an errno tells of no holder or mount.
Refusal openFailure(int error) {
    switch (error) {
        case ENOENT:
        // ENOTDIR means that something in the middle of the path is not a directory, so nothing
        // can exist at that path either.
        case ENOTDIR:
            return refusalOf(RefusalKind::notFound);
        case EACCES:
        case EPERM:
            return refusalOf(RefusalKind::noPermission);
        // EBUSY is how Linux answers an O_EXCL open of a block device that is already claimed;
        // EWOULDBLOCK is how a non-blocking lock answers when another holds it.
        case EBUSY:
        case EWOULDBLOCK:
            return refusalOf(RefusalKind::inUse);
        case EROFS:
            return refusalOf(RefusalKind::readOnly);
        case ENOMEDIUM:
            return refusalOf(RefusalKind::noMedium);
        default: {
            // The number must travel with the refusal here, because refusalText has nothing else
            // from which to word a systemError.
            Refusal refusal = refusalOf(RefusalKind::systemError);
            refusal.error = error;
            return refusal;
        }
    }
}

std::string refusalText(const Refusal& r) {
    // There is no default label, so that a compiler can warn when a new kind is added without a
    // text.
    switch (r.kind) {
        case RefusalKind::bootMedium:
            return "the boot medium";
        case RefusalKind::kept:
            return "kept (--keep)";
        case RefusalKind::mounted:
            return inUseText(r, "mounted at ");
        case RefusalKind::swap:
            return r.part.empty() ? "in use as swap" : "in use: " + r.part + " is swap";
        case RefusalKind::heldByDevices:
            return inUseText(r, "held by ");
        // With `part` "its backing file" and `where` "/dev/loop1" this reads "in use: its backing
        // file is the backing file of /dev/loop1"; without a part the shorter wording is used.
        case RefusalKind::backsLoopFile:
            return r.part.empty() ? "in use as the backing file of " + r.where
                                  : inUseText(r, "the backing file of ");
        case RefusalKind::backsLoopDevice:
            return r.part.empty() ? "in use as the backing device of " + r.where
                                  : inUseText(r, "the backing device of ");
        case RefusalKind::partitionBacksLoop:
            return "in use: a partition of " + (r.part.empty() ? "it" : r.part) +
                   " is the backing device of " + r.where;
        case RefusalKind::openInProcess:
            return inUseText(r, "open in process ");
        case RefusalKind::openedSinceOffered:
            return "opened by another program since it was offered";
        case RefusalKind::inUse:
            return "in use";
        case RefusalKind::holdsReport:
            return "holds the report file of the run";
        case RefusalKind::inLowerLayer:
            return "its data lies in a lower layer of the overlay at " + r.where +
                   ", which writing would not reach";
        case RefusalKind::overlayUnresolved:
            return "cannot tell which file beneath the overlay at " + r.where + " holds its data";
        case RefusalKind::storageUnseen:
            return "cannot tell who else uses its storage beneath " + r.where +
                   " (name it with ,unshared if no one does)";
        case RefusalKind::usersUnseen:
            return "cannot tell whether it is in use (run as root or as the file's owner)";
        case RefusalKind::deviceUsersUnseen:
            return "cannot tell whether it is in use: not every process can be seen (run as "
                   "root)";
        case RefusalKind::replacedSinceOffered:
            return "no longer the disk that was offered at this path";
        case RefusalKind::changedWhileOpening:
            return "changed while being opened";
        case RefusalKind::givenTwice:
            return "given twice: the same disk as " + r.where;
        case RefusalKind::notWholeDisk:
            return "not a whole disk";
        case RefusalKind::readOnly:
            return "read-only";
        case RefusalKind::noPermission:
            return "no permission";
        case RefusalKind::noMedium:
            return "no medium";
        case RefusalKind::sizeUnknown:
            // The std::string comes first because two C strings cannot be joined with +.
            return std::string("size unknown: ") + std::strerror(r.error);
        case RefusalKind::smallerThanOneSector:
            return "smaller than one sector of " + std::to_string(r.sectorSize) + " bytes";
        // With 1049000 bytes and 512-byte sectors, 2048 sectors take 1048576 bytes and the text
        // names the last 424. The test for 0 keeps a refusal whose sector size was never set from
        // dividing by zero.
        case RefusalKind::partialLastSector:
            return "size " + std::to_string(r.bytes) + " bytes is not a whole number of " +
                   std::to_string(r.sectorSize) + "-byte sectors (its last " +
                   std::to_string(r.sectorSize == 0 ? 0 : r.bytes % r.sectorSize) +
                   " bytes could not be erased)";
        case RefusalKind::unsupportedSectorSize:
            return "sector size " + std::to_string(r.sectorSize) + " not supported";
        case RefusalKind::sectorSizeNotAsked:
            return "has " + std::to_string(r.sectorSize) + "-byte sectors, not " +
                   std::to_string(r.askedSectorSize) + " (sector= is for image files)";
        case RefusalKind::sectorSizeWithoutExtensions:
            return "has " + std::to_string(r.sectorSize) +
                   "-byte sectors; bios=chs and bios=noparams need 512";
        case RefusalKind::hiddenOnBlockDevice:
            return "hidden= is for image files (a drive's hidden area is its own)";
        // An image of 100 sectors with hidden=100 gives "hidden=100 leaves no sector of its 100".
        case RefusalKind::hiddenLeavesNoSector:
            return "hidden=" + std::to_string(r.hiddenSectors) + " leaves no sector of its " +
                   std::to_string(r.diskSectors);
        case RefusalKind::notFound:
            return "not found";
        case RefusalKind::emptySerial:
            return "an empty serial number names no disk";
        case RefusalKind::noDiskWithSerial:
            return "no disk has this serial number";
        case RefusalKind::serialOfSeveral:
            return "the serial number of more than one disk (" + r.where +
                   "): name the disk by its path";
        case RefusalKind::noDiskWithStableName:
            return "not found: no such link, and no disk has this name";
        case RefusalKind::stableNameOfSeveral:
            return "the name of more than one disk (" + r.where + "): name the disk by its path";
        case RefusalKind::directory:
            return "a directory, not a disk";
        case RefusalKind::neitherDeviceNorImage:
            return "neither a block device nor an image file";
        case RefusalKind::systemError:
            // Converting to the returned std::string copies the text at once, which matters
            // because a later strerror call may overwrite its buffer.
            return std::strerror(r.error);
        case RefusalKind::beyondOfferedDisks:
            return "beyond the " + std::to_string(offeredDiskLimit) + " disks the program offers";
    }
    // Reached only by a value that is none of the enumerators, since each of them returns above.
    return "refused";
}
