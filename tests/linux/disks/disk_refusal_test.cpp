/*
 * Checks the texts that tell why a disk is refused and the order of their seriousness. A few
 * helpers fill in the details that a kind of refusal needs, and one long table pairs refusals with
 * their texts. The table's order is itself under test: each kind must outrank the one after it.
 * Two smaller tests then use these kinds and texts, one to keep the worst of several refusals and
 * one to turn the error of a failed open into a refusal.
 */
#include "platform/linux/disks/disk_refusal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// The part names the piece of the disk that is in use, and its presence changes the sentence: "in
// use: mounted at /mnt/a b" speaks of the disk itself, "in use: sdb1 is mounted at /boot" of a
// partition. An empty `where` suits swap, which has no place to name.
Refusal withPart(RefusalKind kind, const std::string& where, const std::string& part) {
    Refusal refusal = refusalAt(kind, where);
    refusal.part = part;
    return refusal;
}

// Rows that concern only the sector size pass 0 for the bytes. `asked` matters just for
// sectorSizeNotAsked, where the text sets the disk's 512 against the 4096 that was asked for.
Refusal withSizes(RefusalKind kind, uint64_t bytes, uint32_t sectorSize, uint32_t asked = 0) {
    Refusal refusal = refusalOf(kind);
    refusal.bytes = bytes;
    refusal.sectorSize = sectorSize;
    refusal.askedSectorSize = asked;
    return refusal;
}

// The error is an errno value. The table builds the expected texts with strerror as well, so they
// hold in whatever wording the C library uses.
Refusal withError(RefusalKind kind, int error) {
    Refusal refusal = refusalOf(kind);
    refusal.error = error;
    return refusal;
}

// The table uses the limit itself, 64 hidden of 64 sectors, which leaves none.
Refusal hiddenArea(int64_t hidden, int64_t sectors) {
    Refusal refusal = refusalOf(RefusalKind::hiddenLeavesNoSector);
    refusal.hiddenSectors = hidden;
    refusal.diskSectors = sectors;
    return refusal;
}

// Every kind of refusal with its text, most serious first.
TEST(DiskRefusal, EachKindHasItsTextAndTheRankOfThisTable) {
    // A new kind belongs at the row that matches its rank. Rows of one kind must stay together:
    // split by another kind, they would ask that each outrank the other. The sizes are worked out
    // to fit the texts: 16896 bytes are four sectors of 4096 and 512 bytes more, which is the rest
    // that the message names.
    const std::vector<std::pair<Refusal, std::string>> table = {
        {refusalOf(RefusalKind::bootMedium), "the boot medium"},
        {refusalOf(RefusalKind::kept), "kept (--keep)"},
        {refusalOf(RefusalKind::holdsReport), "holds the report file of the run"},
        {refusalAt(RefusalKind::mounted, "/mnt/a b"), "in use: mounted at /mnt/a b"},
        {withPart(RefusalKind::mounted, "/boot", "sdb1"), "in use: sdb1 is mounted at /boot"},
        {refusalOf(RefusalKind::swap), "in use as swap"},
        {withPart(RefusalKind::swap, "", "sdb2"), "in use: sdb2 is swap"},
        {refusalAt(RefusalKind::heldByDevices, "dm-0, md127"), "in use: held by dm-0, md127"},
        {withPart(RefusalKind::heldByDevices, "dm-1", "sdb3"), "in use: sdb3 is held by dm-1"},
        {refusalAt(RefusalKind::backsLoopFile, "/dev/loop3"),
         "in use as the backing file of /dev/loop3"},
        {withPart(RefusalKind::backsLoopFile, "/dev/loop6", "its backing file"),
         "in use: its backing file is the backing file of /dev/loop6"},
        {refusalAt(RefusalKind::backsLoopDevice, "/dev/loop4"),
         "in use as the backing device of /dev/loop4"},
        {withPart(RefusalKind::backsLoopDevice, "/dev/loop7", "its backing device"),
         "in use: its backing device is the backing device of /dev/loop7"},
        {refusalAt(RefusalKind::partitionBacksLoop, "/dev/loop5"),
         "in use: a partition of it is the backing device of /dev/loop5"},
        {withPart(RefusalKind::partitionBacksLoop, "/dev/loop8", "its backing device"),
         "in use: a partition of its backing device is the backing device of /dev/loop8"},
        {refusalAt(RefusalKind::openInProcess, "1234 (qemu-system-x86)"),
         "in use: open in process 1234 (qemu-system-x86)"},
        {withPart(RefusalKind::openInProcess, "99 (dd)", "its backing file"),
         "in use: its backing file is open in process 99 (dd)"},
        {refusalOf(RefusalKind::openedSinceOffered),
         "opened by another program since it was offered"},
        {refusalOf(RefusalKind::inUse), "in use"},
        {refusalAt(RefusalKind::inLowerLayer, "/srv/merged"),
         "its data lies in a lower layer of the overlay at /srv/merged, which writing would not "
         "reach"},
        {refusalAt(RefusalKind::overlayUnresolved, "/srv/merged"),
         "cannot tell which file beneath the overlay at /srv/merged holds its data"},
        {refusalAt(RefusalKind::storageUnseen, "fuse.sshfs"),
         "cannot tell who else uses its storage beneath fuse.sshfs (name it with ,unshared if no "
         "one does)"},
        {refusalOf(RefusalKind::usersUnseen),
         "cannot tell whether it is in use (run as root or as the file's owner)"},
        {refusalOf(RefusalKind::deviceUsersUnseen),
         "cannot tell whether it is in use: not every process can be seen (run as root)"},
        {refusalOf(RefusalKind::replacedSinceOffered),
         "no longer the disk that was offered at this path"},
        {refusalOf(RefusalKind::changedWhileOpening), "changed while being opened"},
        {refusalAt(RefusalKind::givenTwice, "/dev/sdb"), "given twice: the same disk as /dev/sdb"},
        {refusalOf(RefusalKind::notWholeDisk), "not a whole disk"},
        {refusalOf(RefusalKind::readOnly), "read-only"},
        {refusalOf(RefusalKind::noPermission), "no permission"},
        {refusalOf(RefusalKind::noMedium), "no medium"},
        {withError(RefusalKind::sizeUnknown, ENOTTY),
         std::string("size unknown: ") + std::strerror(ENOTTY)},
        {withSizes(RefusalKind::smallerThanOneSector, 511, 512),
         "smaller than one sector of 512 bytes"},
        {withSizes(RefusalKind::partialLastSector, 16896, 4096),
         "size 16896 bytes is not a whole number of 4096-byte sectors (its last 512 bytes could "
         "not be erased)"},
        {withSizes(RefusalKind::unsupportedSectorSize, 0, 520), "sector size 520 not supported"},
        {withSizes(RefusalKind::sectorSizeNotAsked, 0, 512, 4096),
         "has 512-byte sectors, not 4096 (sector= is for image files)"},
        {withSizes(RefusalKind::sectorSizeWithoutExtensions, 0, 4096),
         "has 4096-byte sectors; bios=chs and bios=noparams need 512"},
        {refusalOf(RefusalKind::hiddenOnBlockDevice),
         "hidden= is for image files (a drive's hidden area is its own)"},
        {hiddenArea(64, 64), "hidden=64 leaves no sector of its 64"},
        {refusalOf(RefusalKind::notFound), "not found"},
        {refusalOf(RefusalKind::emptySerial), "an empty serial number names no disk"},
        {refusalOf(RefusalKind::noDiskWithSerial), "no disk has this serial number"},
        {refusalAt(RefusalKind::serialOfSeveral, "sdb, sdc"),
         "the serial number of more than one disk (sdb, sdc): name the disk by its path"},
        {refusalOf(RefusalKind::noDiskWithStableName),
         "not found: no such link, and no disk has this name"},
        {refusalAt(RefusalKind::stableNameOfSeveral, "sdb, sdc"),
         "the name of more than one disk (sdb, sdc): name the disk by its path"},
        {refusalOf(RefusalKind::directory), "a directory, not a disk"},
        {refusalOf(RefusalKind::neitherDeviceNorImage), "neither a block device nor an image file"},
        {withError(RefusalKind::systemError, EIO), std::strerror(EIO)},
        {refusalOf(RefusalKind::beyondOfferedDisks), "beyond the 16 disks the program offers"},
    };
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].second);
        EXPECT_EQ(refusalText(table[i].first), table[i].second);
        // The last row has no successor, and the size is tested first so that table[i + 1] is not
        // read past the end. Neighbours of the same kind differ only in their details and have no
        // rank between them.
        if (i + 1 < table.size() && table[i].first.kind != table[i + 1].first.kind) {
            EXPECT_TRUE(moreSerious(table[i].first, table[i + 1].first));
            // Asked in both directions, so that two kinds of equal rank fail as well as two in the
            // wrong order.
            EXPECT_FALSE(moreSerious(table[i + 1].first, table[i].first));
        }
    }
}

TEST(DiskRefusal, TheMoreSeriousOfTwoIsKept) {
    std::optional<Refusal> worst;
    // Nothing found so far and nothing new: the result must stay empty.
    keepMoreSerious(worst, std::nullopt);
    EXPECT_FALSE(worst);
    keepMoreSerious(worst, refusalOf(RefusalKind::openedSinceOffered));
    // Stands higher in the table than openedSinceOffered, so it takes its place although it came
    // later.
    keepMoreSerious(worst, refusalAt(RefusalKind::backsLoopFile, "/dev/loop1"));
    // Ranks below the refusal now kept and must not replace it.
    keepMoreSerious(worst, refusalOf(RefusalKind::replacedSinceOffered));
    // A check that finds nothing must not clear what an earlier one found.
    keepMoreSerious(worst, std::nullopt);
    ASSERT_TRUE(worst);
    EXPECT_EQ(refusalText(*worst), "in use as the backing file of /dev/loop1");
}

TEST(DiskRefusal, AFailedOpenIsNamedByItsError) {
    // Several errors share one text, as ENOENT and ENOTDIR both mean that the path leads to no
    // file. EIO has no text of its own and falls back to that of strerror.
    const std::vector<std::pair<int, std::string>> cases = {
        {ENOENT, "not found"},    {ENOTDIR, "not found"},   {EACCES, "no permission"},
        {EPERM, "no permission"}, {EBUSY, "in use"},        {EWOULDBLOCK, "in use"},
        {EROFS, "read-only"},     {ENOMEDIUM, "no medium"}, {EIO, std::strerror(EIO)},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(refusalText(openFailure(error)), text) << error;
    }
}

}  // namespace
