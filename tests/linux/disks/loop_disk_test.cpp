// Block devices on loop devices. These need root and loop device support;
// elsewhere they skip.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "disk_test_files.h"
#include "linux/ordinary_user.h"
#include "platform/linux/disks/claims/disk_claim.h"
#include "platform/linux/disks/claims/storage_identity.h"
#include "platform/linux/disks/disk_opener.h"
#include "platform/linux/disks/identity/ata_identity.h"
#include "platform/linux/disks/transfer/linux_disk.h"
#include "service_sweep.h"

namespace {

// Runs a shell command; its standard output without the final line end,
// or nothing when it fails.
std::optional<std::string> run(const std::string& command) {
    // The command runs in a shell with its error output thrown away, so a caller learns of a
    // failure through the empty optional alone.
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char chunk[256];
    // Each fgets call yields at most 255 characters, so a longer line arrives in pieces and is
    // joined again here.
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
        output += chunk;
    }
    // The status is non-zero when the command exits with an error or dies by a signal, and
    // anything it printed before that is dropped. A command that succeeds silently, such as
    // umount, still returns an engaged optional holding an empty string, so callers can test the
    // result as a bool.
    if (pclose(pipe) != 0) {
        return std::nullopt;
    }
    // Without this, "/dev/loop0\n" from losetup would be taken as a path with a line end in it and
    // no open would find it.
    while (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return output;
}

// A loop device over an image file, detached again at the end.
class LoopDevice {
  public:
    // With -f losetup picks a free device, and with --show it prints that device's path, which
    // becomes path_. A failure throws nothing: path_ stays empty, and whoever builds a LoopDevice
    // directly has to check path() before using it.
    LoopDevice(const std::string& image, const std::string& options) {
        if (const auto device = run("losetup " + options + " -f --show '" + image + "'")) {
            path_ = *device;
        }
    }
    // An empty path_ means nothing was attached, so there is nothing to detach.
    ~LoopDevice() {
        if (!path_.empty()) {
            run("losetup -d " + path_);
        }
    }
    // A copy would detach the same device a second time, perhaps after someone else had been given
    // it.
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Sets the path alone; the other fields keep the defaults of DiskRequest, and tests that need a
// sector size, a mode or a hidden area set them afterwards.
DiskRequest deviceRequest(const std::string& path) {
    DiskRequest request;
    request.path = path;
    return request;
}

// Expects that no disk was offered and returns the text of the one refusal. With no refusal or
// several it returns a placeholder that matches no expected text, so the comparison fails
// readably. It also serves as the message of failed assertions. Where it is handed a temporary
// OpenedDisks, that object is gone by the end of the statement and holds nothing against the next
// open.
std::string onlyRefusal(const OpenedDisks& opened) {
    EXPECT_TRUE(opened.disks.empty());
    return opened.refused.size() == 1 ? refusalText(opened.refused[0].reason)
                                      : "(no single refusal)";
}

class LoopDiskTest : public ::testing::Test {
  protected:
    // A skip in SetUp keeps the test body from running, so the tests can take root rights and
    // losetup for granted.
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "loop devices need root; run as root to test block devices";
        }
        if (!run("losetup --version")) {
            GTEST_SKIP() << "losetup is not installed";
        }
    }

    // A loop device over a fresh image; skips the test when none can be made.
    std::unique_ptr<LoopDevice> attach(const std::string& name, std::size_t bytes,
                                       const std::string& options = "") {
        // The image has to exist before losetup can bind it, so it is created while the argument
        // is evaluated.
        auto loop = std::make_unique<LoopDevice>(folder.image(name, bytes), options);
        if (loop->path().empty()) {
            return nullptr;
        }
        return loop;
    }

    // As a member of the fixture the folder outlives the locals of a test body, so loop devices
    // are detached and file systems unmounted while the folder object still exists.
    ScratchFolder folder;
};

// This is a macro because GTEST_SKIP returns from the function it stands in: inside attach it
// could not end the test. It declares its first argument as a variable in the caller's scope, so
// it expands to two statements and cannot be the body of an unbraced if or for.
#define ATTACH_OR_SKIP(loop, ...)                                             \
    auto loop = attach(__VA_ARGS__);                                          \
    if (!loop) {                                                              \
        GTEST_SKIP() << "no loop device could be set up (losetup -f failed)"; \
    }

TEST_F(LoopDiskTest, TransfersBypassThePageCacheWithTheKernelsSizes) {
    // 1 MiB divides evenly by both sizes: 2048 sectors of 512 bytes or 256 sectors of 4096 bytes.
    constexpr std::size_t imageBytes = 1 << 20;
    for (const uint16_t sectorSize : {uint16_t{512}, uint16_t{4096}}) {
        SCOPED_TRACE(sectorSize);
        const std::string name = "loop" + std::to_string(sectorSize) + ".img";
        ATTACH_OR_SKIP(loop, name, imageBytes, "--sector-size " + std::to_string(sectorSize));
        {
            // The enclosing block ends the life of the disk before the image file is read back
            // below.
            OpenedDisks opened = openDisks({deviceRequest(loop->path())});
            ASSERT_EQ(opened.disks.size(), 1u) << onlyRefusal(opened);
            // The cast is needed to ask for directIo(), and it also proves which kind of disk was
            // opened.
            auto* disk = dynamic_cast<LinuxDisk*>(opened.disks[0].get());
            ASSERT_NE(disk, nullptr);
            EXPECT_EQ(disk->bytesPerSector(), sectorSize);
            EXPECT_EQ(disk->sectorCount(), static_cast<int64_t>(imageBytes / sectorSize));
            EXPECT_TRUE(disk->directIo());
            EXPECT_EQ(disk->identity().model, loop->path().substr(5));  // "loopN"

            // The extra byte lets the transfers below start at data() + 1, an address that is not
            // aligned. Direct I/O on Linux generally wants aligned memory, so the disk has to cope
            // with a caller's buffer that is not.
            std::vector<uint8_t> data(3 * sectorSize + 1, 0xA5);
            ASSERT_EQ(disk->writeSectors(7, 3, data.data() + 1), bios_status::ok);
            // The last sector, 2047 or 255, shows that the whole range up to the reported size can
            // be written.
            const int64_t last = disk->sectorCount() - 1;
            ASSERT_EQ(disk->writeSectors(last, 1, data.data()), bios_status::ok);
            std::vector<uint8_t> back(4 * sectorSize + 1);
            // Reading starts one sector before the written range, so one call covers both an
            // untouched sector and the three written ones.
            ASSERT_EQ(disk->readSectors(6, 4, back.data() + 1), bios_status::ok);
            // The image's own pattern must survive in sector 6: its first byte is the number of
            // its 512-byte block plus one, which is 7 with 512-byte sectors and 6 * 8 + 1 = 49
            // with 4096-byte sectors.
            EXPECT_EQ(back[1], 6 * sectorSize / 512 + 1);
            EXPECT_TRUE(std::all_of(back.begin() + 1 + sectorSize, back.end(),
                                    [](uint8_t b) { return b == 0xA5; }));
        }
        const std::vector<uint8_t> file = ScratchFolder::readBytes(folder.file(name));
        ASSERT_EQ(file.size(), imageBytes);
        // The same three sectors, 7 to 9, are checked in the backing file, which proves that
        // sector numbers were turned into the right byte offsets and not merely into consistent
        // ones.
        EXPECT_TRUE(std::all_of(file.begin() + 7 * sectorSize, file.begin() + 10 * sectorSize,
                                [](uint8_t b) { return b == 0xA5; }));
        // The first byte after the written range still has the image's pattern, 11 or 81, so the
        // write did not run past its end.
        EXPECT_EQ(file[10 * sectorSize], 10 * sectorSize / 512 + 1);
        EXPECT_EQ(file.back(), 0xA5);
    }
}

TEST_F(LoopDiskTest, ALoopDevicePassesNoAtaCommandAndKeepsItsOwnIdentity) {
    ATTACH_OR_SKIP(loop, "identity.img", 1 << 20);
    // The kernel itself refuses the pass-through on a device that is no SCSI disk.
    const int fd = open(loop->path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    DeviceScsiGeneric port(fd);
    AtaPage page{};
    EXPECT_FALSE(sendAtaQuery(port, AtaQuery::identifyDevice, &page).completed);
    EXPECT_FALSE(askAtaDrive(port).identify);
    // This has to be closed before openDisks: a descriptor left open in any process, this one
    // included, gets the device refused as in use.
    close(fd);

    OpenedDisks opened = openDisks({deviceRequest(loop->path())});
    ASSERT_EQ(opened.disks.size(), 1u) << onlyRefusal(opened);
    const DiskIdentity identity = opened.disks[0]->identity();
    EXPECT_EQ(identity.model, loop->path().substr(5));
    EXPECT_TRUE(identity.driveData.empty());
    EXPECT_EQ(opened.disks[0]->hiddenSectors().total(), 0);
    // Lets go of the device, so that the refusal below cannot come from this test's own hold on
    // it.
    opened.disks.clear();

    // A hidden area is the drive's own word, not one the command line gives it.
    DiskRequest hiding = deviceRequest(loop->path());
    hiding.hidden = {8, 0};
    EXPECT_EQ(onlyRefusal(openDisks({hiding})),
              "hidden= is for image files (a drive's hidden area is its own)");
}

TEST_F(LoopDiskTest, ADeviceHeldExclusivelyElsewhereIsInUse) {
    ATTACH_OR_SKIP(loop, "held.img", 1 << 20);
    // On a block device O_EXCL without O_CREAT asks the kernel for an exclusive claim, and a
    // second such open fails while the first lasts. The expected answer is the bare "in use",
    // unlike the one for a plain open, which names the process.
    const int holder = open(loop->path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    EXPECT_EQ(onlyRefusal(openDisks({deviceRequest(loop->path())})), "in use");
    close(holder);
    EXPECT_EQ(openDisks({deviceRequest(loop->path())}).disks.size(), 1u);
}

// The live system's medium is refused for what it is, before any check
// that would name what holds it (its report partition may be mounted) and
// without an open that would claim it; among the DISKs beyond the limit too.
TEST_F(LoopDiskTest, TheBootMediumIsRefusedBeforeAnythingElseIsAsked) {
    ATTACH_OR_SKIP(loop, "medium.img", 1 << 20);
    struct stat status {};
    ASSERT_EQ(stat(loop->path().c_str(), &status), 0);
    // st_rdev is the number of the device itself; st_dev would be that of the file system its node
    // lies on.
    const BootMedium medium{deviceNumberText(status.st_rdev), ""};
    // With this claim in place the usual answer would be "in use", so getting "the boot medium"
    // proves that the medium is looked at first.
    const int holder = open(loop->path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    EXPECT_EQ(onlyRefusal(openDisks({deviceRequest(loop->path())}, "", medium)), "the boot medium");
    close(holder);
    const OpenedDisks opened = openDisks({deviceRequest(loop->path())}, "", medium);
    EXPECT_EQ(onlyRefusal(opened), "the boot medium");
    EXPECT_EQ(opened.refused[0].path, loop->path());
    // Not opened: another program may still claim it.
    const int claim = open(loop->path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    EXPECT_GE(claim, 0);
    close(claim);

    std::vector<DiskRequest> requests;
    // The bound is inclusive and makes one image more than the limit, so the device added after
    // the loop lies beyond the limit in any case. An image may be refused for the limit too, which
    // is why the last refusal is checked and not a single one.
    for (std::size_t i = 0; i <= offeredDiskLimit; ++i) {
        requests.push_back(deviceRequest(folder.image("other" + std::to_string(i) + ".img", 4096)));
    }
    requests.push_back(deviceRequest(loop->path()));
    const OpenedDisks beyond = openDisks(requests, "", medium);
    ASSERT_FALSE(beyond.refused.empty());
    EXPECT_EQ(refusalText(beyond.refused.back().reason), "the boot medium");
    // No other medium, no other answer.
    const OpenedDisks elsewhere =
        openDisks({deviceRequest(loop->path())}, "", BootMedium{"259:4095", ""});
    EXPECT_EQ(elsewhere.disks.size(), 1u) << onlyRefusal(elsewhere);
}

// dd or a virtual machine writing to a disk opens it without an exclusive
// claim: the kernel's list of open files names it, before the offer and at
// the check after Ja.
TEST_F(LoopDiskTest, ADeviceAProcessHasOpenIsInUse) {
    ATTACH_OR_SKIP(loop, "open.img", 1 << 20);
    const std::string holder = "in use: open in process " + std::to_string(getpid()) + " (";
    int fd = open(loop->path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // rfind with position 0 can match at the very start only, so a result of 0 means the text
    // begins with holder. What follows the opening bracket is left unchecked.
    EXPECT_EQ(onlyRefusal(openDisks({deviceRequest(loop->path())})).rfind(holder, 0), 0u);
    close(fd);

    OpenedDisks opened = openDisks({deviceRequest(loop->path())});
    ASSERT_EQ(opened.claims.size(), 1u) << onlyRefusal(opened);
    // The opened disk is itself a descriptor in this process, and it must not count as a foreign
    // user of its own device.
    EXPECT_FALSE(checkClaimAgain(opened.claims[0], StorageUsers()));
    // What the record tells of it: a loop device tells no health.
    ASSERT_EQ(opened.facts.size(), 1u);
    EXPECT_EQ("/dev/" + opened.facts[0].kernelName, loop->path());
    EXPECT_EQ(opened.facts[0].bus, "loop");
    EXPECT_EQ(opened.facts[0].health.source, "");
    // This open comes after the claim was taken and checked once, so the same claim must now give
    // a refusal.
    fd = open(loop->path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::optional<Refusal> again = checkClaimAgain(opened.claims[0], StorageUsers());
    ASSERT_TRUE(again);
    EXPECT_EQ(refusalText(*again).rfind(holder, 0), 0u) << refusalText(*again);
    close(fd);
}

TEST_F(LoopDiskTest, AnOpenDiskIsNotOfferedTwice) {
    ATTACH_OR_SKIP(loop, "twice.img", 1 << 20);
    // The first request wins and the second is refused by naming the first one's path. The result
    // is kept in a variable because the last check needs the disk to be still open.
    OpenedDisks opened = openDisks({deviceRequest(loop->path()), deviceRequest(loop->path())});
    EXPECT_EQ(opened.disks.size(), 1u);
    ASSERT_EQ(opened.refused.size(), 1u);
    EXPECT_EQ(refusalText(opened.refused[0].reason),
              "given twice: the same disk as " + loop->path());
    // Another run meets the exclusive open.
    EXPECT_EQ(onlyRefusal(openDisks({deviceRequest(loop->path())})), "in use");
}

TEST_F(LoopDiskTest, StorageBehindALoopDeviceIsOfferedOnlyAsTheLoopDevice) {
    ATTACH_OR_SKIP(loop, "backing.img", 1 << 20);
    ATTACH_OR_SKIP(second, "second.img", 1 << 20);
    const std::string image = folder.file("backing.img");
    const std::string hardLink = folder.file("hard.img");
    // A hard link is a second name for the same inode, so comparing paths would miss it.
    ASSERT_EQ(link(image.c_str(), hardLink.c_str()), 0);
    const std::string backs = "in use as the backing file of " + loop->path();
    // A loop device over the first loop device writes to it too.
    LoopDevice stacked(loop->path(), "");
    ASSERT_FALSE(stacked.path().empty());
    const std::string backsStacked = "in use as the backing device of " + stacked.path();
    // The symbolic link has another path but leads to the same device node, so it must be
    // recognised as a disk already given.
    const std::string byId = folder.file("by-id-link");
    ASSERT_EQ(symlink(second->path().c_str(), byId.c_str()), 0);

    // The paths are requested in the order listed, and refused pairs each refused path with its
    // full text, in the order of the refusals.
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> offered;
        std::vector<std::pair<std::string, std::string>> refused;
    };
    const std::vector<Case> cases = {
        {{image}, {}, {{image, backs}}},
        {{hardLink}, {}, {{hardLink, backs}}},
        {{second->path(), image}, {second->path()}, {{image, backs}}},
        {{image, second->path()}, {second->path()}, {{image, backs}}},
        {{loop->path()}, {}, {{loop->path(), backsStacked}}},
        {{stacked.path(), second->path()}, {stacked.path(), second->path()}, {}},
        // As /dev/disk/by-id/... names a disk again.
        {{second->path(), byId},
         {second->path()},
         {{byId, "given twice: the same disk as " + second->path()}}},
    };
    for (const Case& c : cases) {
        std::vector<DiskRequest> requests;
        std::string trace;
        for (const std::string& path : c.paths) {
            requests.push_back(deviceRequest(path));
            trace += path + " ";
        }
        SCOPED_TRACE(trace);
        // The result lives for one round of the loop. If it lived longer, a device offered in one
        // case would be in use in the next, as second appears in several.
        const OpenedDisks opened = openDisks(requests);
        // Comparing the count is enough here, because the refused list below is compared path by
        // path and leaves just the offered ones.
        EXPECT_EQ(opened.disks.size(), c.offered.size());
        std::vector<std::pair<std::string, std::string>> refused;
        for (const RefusedDisk& disk : opened.refused) {
            refused.emplace_back(disk.path, refusalText(disk.reason));
        }
        EXPECT_EQ(refused, c.refused);
    }
}

TEST_F(LoopDiskTest, ALoopDeviceAndItsBackingFileAreOneStorageWhateverTheNames) {
    ATTACH_OR_SKIP(loop, "named.img", 1 << 20);
    // The name it was bound by is deleted; the kernel names no file any more,
    // but the data lives on under another link.
    const std::string moved = folder.file("moved.img");
    ASSERT_EQ(link(folder.file("named.img").c_str(), moved.c_str()), 0);
    ASSERT_EQ(unlink(folder.file("named.img").c_str()), 0);
    EXPECT_EQ(onlyRefusal(openDisks({deviceRequest(moved)})),
              "in use as the backing file of " + loop->path());

    // Each of two loop devices over one file writes under the other's feet,
    // and so does one stacked on the first.
    LoopDevice twin(moved, "");
    ASSERT_FALSE(twin.path().empty());
    LoopDevice stacked(loop->path(), "");
    ASSERT_FALSE(stacked.path().empty());
    const std::string backsTwin = "in use: its backing file is the backing file of " + twin.path();
    const std::string backsLoop = "in use: its backing file is the backing file of " + loop->path();
    // Each device is refused because of another device that reaches the same file. The stacked one
    // reaches it through loop, so loop is part of its own chain and the twin is the one named. For
    // loop the twin is named as well, not the device stacked on it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {loop->path(), backsTwin},
        {twin.path(), backsLoop},
        {stacked.path(), backsTwin},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(onlyRefusal(openDisks({deviceRequest(path)})), reason);
    }
}

// A loop device is in use when what it writes to is: its backing file held
// by a process, or bound to another loop device, when it is offered and
// when it is checked again.
TEST_F(LoopDiskTest, ALoopDeviceIsInUseWhileItsBackingFileIs) {
    ATTACH_OR_SKIP(loop, "backing.img", 1 << 20);
    const std::string image = folder.file("backing.img");
    const std::string heldHere =
        "in use: its backing file is open in process " + std::to_string(getpid()) + " (";
    int holder = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    EXPECT_EQ(onlyRefusal(openDisks({deviceRequest(loop->path())})).rfind(heldHere, 0), 0u);
    // Must be closed before the next openDisks, or that one would be refused for the same reason
    // and leave no claim to check again.
    close(holder);

    OpenedDisks opened = openDisks({deviceRequest(loop->path())});
    ASSERT_EQ(opened.claims.size(), 1u) << onlyRefusal(opened);
    EXPECT_FALSE(checkClaimAgain(opened.claims[0], StorageUsers()));
    // Held for writing this time, for reading above: either way of opening the file counts as use.
    holder = open(image.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    std::optional<Refusal> again = checkClaimAgain(opened.claims[0], StorageUsers());
    // Closed before the assertions, since a failing ASSERT returns from the test at once. It also
    // leaves the twin below as the one remaining reason for a refusal.
    close(holder);
    ASSERT_TRUE(again);
    EXPECT_EQ(refusalText(*again).rfind(heldHere, 0), 0u) << refusalText(*again);

    LoopDevice twin(image, "");
    ASSERT_FALSE(twin.path().empty());
    again = checkClaimAgain(opened.claims[0], StorageUsers());
    ASSERT_TRUE(again);
    EXPECT_EQ(refusalText(*again),
              "in use: its backing file is the backing file of " + twin.path());
}

TEST_F(LoopDiskTest, AReleasedDeviceIsFreeForOthers) {
    ATTACH_OR_SKIP(loop, "released.img", 1 << 20);
    OpenedDisks opened = openDisks({deviceRequest(loop->path())});
    ASSERT_EQ(opened.disks.size(), 1u);
    EXPECT_EQ(onlyRefusal(openDisks({deviceRequest(loop->path())})), "in use");
    // release() gives the device up while the disk object lives on in opened, so the exclusive
    // open below succeeds because of this call and not because of a destructor.
    EXPECT_EQ(opened.disks[0]->release(), bios_status::ok);
    const int other = open(loop->path().c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
    EXPECT_GE(other, 0);
    close(other);
}

TEST_F(LoopDiskTest, ReadOnlyDevicesAndWrongSectorSizesAreRefused) {
    ATTACH_OR_SKIP(readOnly, "ro.img", 1 << 20, "--read-only");
    EXPECT_EQ(onlyRefusal(openDisks({deviceRequest(readOnly->path())})), "read-only");

    ATTACH_OR_SKIP(loop, "sized.img", 1 << 20);
    DiskRequest request = deviceRequest(loop->path());
    request.sectorSize = 4096;
    // The flag marks the size as given with the request. It stays set for the second request
    // below, which shows that a given size is accepted when it equals the device's own 512.
    request.sectorSizeGiven = true;
    EXPECT_EQ(onlyRefusal(openDisks({request})),
              "has 512-byte sectors, not 4096 (sector= is for image files)");
    request.sectorSize = 512;
    EXPECT_EQ(openDisks({request}).disks.size(), 1u);

    // A BIOS without extended parameters would address its 4096-byte
    // sectors as 512-byte ones and leave most of the disk unerased.
    ATTACH_OR_SKIP(large, "large.img", 1 << 20, "--sector-size 4096");
    DiskRequest chs = deviceRequest(large->path());
    chs.mode = BiosMode::chsOnly;
    EXPECT_EQ(onlyRefusal(openDisks({chs})),
              "has 4096-byte sectors; bios=chs and bios=noparams need 512");
}

// One primary partition from sector 2048 to the end, written by hand so that
// no partitioning tool is needed.
void writePartitionTable(const std::string& path, uint32_t sectors) {
    std::vector<uint8_t> image = ScratchFolder::readBytes(path);
    // The partition table of a master boot record starts at byte 446, and its first entry takes 16
    // bytes.
    uint8_t* entry = image.data() + 446;
    const uint32_t start = 2048;
    const uint32_t length = sectors - start;
    // Byte 4 of an entry is the partition type, and 0x83 stands for Linux.
    entry[4] = 0x83;
    // Start and length are stored with the lowest byte first, whatever the byte order of the host:
    // 2048 becomes 00 08 00 00, and a length of 8192 - 2048 = 6144 becomes 00 18 00 00.
    for (int i = 0; i < 4; ++i) {
        entry[8 + i] = static_cast<uint8_t>(start >> (8 * i));
        entry[12 + i] = static_cast<uint8_t>(length >> (8 * i));
    }
    // Without these two signature bytes the kernel would not take the sector for a partition
    // table.
    image[510] = 0x55;
    image[511] = 0xAA;
    ScratchFolder::writeBytes(path, image);
}

TEST_F(LoopDiskTest, APartitionIsNotAWholeDisk) {
    constexpr uint32_t sectors = 8192;
    const std::string image = folder.image("parted.img", sectors * 512);
    // The table has to be in the image before the device is attached, because the kernel looks for
    // partitions then. That is why this test does not use attach.
    writePartitionTable(image, sectors);
    LoopDevice loop(image, "--partscan");
    if (loop.path().empty()) {
        GTEST_SKIP() << "no loop device could be set up (losetup -f failed)";
    }
    const std::string partition = loop.path() + "p1";
    struct stat status {};
    // The partition's node may appear a little after losetup returns, so this waits up to 50 times
    // 20 ms, one second in all.
    for (int wait = 0; wait < 50 && stat(partition.c_str(), &status) != 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // status starts zeroed, so if no stat succeeded its mode is 0 and the test is skipped here.
    if (!S_ISBLK(status.st_mode)) {
        GTEST_SKIP() << "the kernel made no partition device " << partition;
    }
    EXPECT_EQ(onlyRefusal(openDisks({deviceRequest(partition)})), "not a whole disk");
    EXPECT_EQ(openDisks({deviceRequest(loop.path())}).disks.size(), 1u);
}

// A file system mounted on a loop device, unmounted again at the end.
class MountedFileSystem {
  public:
    // The steps depend on each other and stop at the first failure. folder_ is set after all three
    // have succeeded, so the destructor unmounts nothing that was not mounted here. An object of
    // this class must be declared after its loop device, so that the unmount comes before the
    // detach.
    MountedFileSystem(const std::string& device, const std::string& folder) {
        if (run("mkfs.ext4 -q " + device) && mkdir(folder.c_str(), 0700) == 0 &&
            run("mount " + device + " '" + folder + "'")) {
            folder_ = folder;
        }
    }
    ~MountedFileSystem() {
        if (!folder_.empty()) {
            run("umount '" + folder_ + "'");
        }
    }
    MountedFileSystem(const MountedFileSystem&) = delete;
    MountedFileSystem& operator=(const MountedFileSystem&) = delete;

    bool mounted() const { return !folder_.empty(); }

  private:
    std::string folder_;
};

TEST_F(LoopDiskTest, AnImageWhoseFileSystemRefusesDirectIoFallsBackToPlainIo) {
    // Direct I/O on a file system over 4096-byte sectors refuses 512-byte steps.
    ATTACH_OR_SKIP(loop, "fs.img", 32 << 20, "--sector-size 4096");
    const MountedFileSystem fileSystem(loop->path(), folder.file("mnt"));
    if (!fileSystem.mounted()) {
        GTEST_SKIP() << "no ext4 file system could be made and mounted (mkfs.ext4, mount)";
    }
    const std::string image = folder.file("mnt/small-sectors.img");
    // Sixteen sectors of 512 bytes fill two 4096-byte blocks of the file system.
    ScratchFolder::writeBytes(image, std::vector<uint8_t>(16 * 512, 0x11));
    DiskRequest request = deviceRequest(image);
    {
        OpenedDisks opened = openDisks({request});
        ASSERT_EQ(opened.disks.size(), 1u) << onlyRefusal(opened);
        auto* disk = dynamic_cast<LinuxDisk*>(opened.disks[0].get());
        ASSERT_NE(disk, nullptr);
        std::vector<uint8_t> data(512, 0x22);
        // Sector 3 lies at byte 1536 and is 512 bytes long, neither a multiple of 4096. The write
        // has to succeed all the same, and directIo() is asked after it, when the fallback must
        // have happened.
        ASSERT_EQ(disk->writeSectors(3, 1, data.data()), bios_status::ok);
        EXPECT_FALSE(disk->directIo());
        std::vector<uint8_t> back(3 * 512);
        // Reads sectors 2 to 4, so bytes 512 to 1023 of the buffer are the written sector and the
        // bytes on either side belong to its neighbours, which share its 4096-byte block and must
        // be unchanged.
        ASSERT_EQ(disk->readSectors(2, 3, back.data()), bios_status::ok);
        EXPECT_EQ(back[0], 0x11);
        EXPECT_EQ(back[512], 0x22);
        EXPECT_EQ(back[1023], 0x22);
        EXPECT_EQ(back[1024], 0x11);
    }
    const std::vector<uint8_t> file = ScratchFolder::readBytes(image);
    ASSERT_EQ(file.size(), 16u * 512);
    EXPECT_EQ(file[3 * 512], 0x22);
    EXPECT_EQ(file[4 * 512], 0x11);
}

// The kernel's word that a disk is mounted comes before every other reason
// not to offer it: an ordinary user's lack of rights, and a place after the
// sixteen disks offered (which is never opened).
TEST_F(LoopDiskTest, AMountedDeviceIsInUseWhoeverAsksAndWhereverItStands) {
    ATTACH_OR_SKIP(loop, "mounted.img", 8 << 20);
    const MountedFileSystem fileSystem(loop->path(), folder.file("mnt"));
    if (!fileSystem.mounted()) {
        GTEST_SKIP() << "no ext4 file system could be made and mounted (mkfs.ext4, mount)";
    }
    const std::string inUse = "in use: mounted at " + folder.file("mnt");
    EXPECT_EQ(onlyRefusal(openDisks({deviceRequest(loop->path())})), inUse);

    std::vector<DiskRequest> requests;
    // Sixteen free images take up every place on offer, which puts the mounted device seventeenth.
    // Its refusal must still name the mount and not the limit.
    for (int i = 0; i < 16; ++i) {
        requests.push_back(deviceRequest(folder.image("free" + std::to_string(i) + ".img", 4096)));
    }
    requests.push_back(deviceRequest(loop->path()));
    const OpenedDisks opened = openDisks(requests);
    EXPECT_EQ(opened.disks.size(), 16u);
    ASSERT_EQ(opened.refused.size(), 1u);
    EXPECT_EQ(refusalText(opened.refused[0].reason), inUse);

    const std::string device = loop->path();
    // The function run as an ordinary user reports through its return value, 0 for the expected
    // refusal and 1 for anything else, and the comparison is made out here.
    EXPECT_EQ(asOrdinaryUser(folder.file(""),
                             [&device, &inUse] {
                                 const OpenedDisks refused = openDisks({deviceRequest(device)});
                                 return refused.refused.size() == 1 &&
                                                refusalText(refused.refused[0].reason) == inUse
                                            ? 0
                                            : 1;
                             }),
              0);
}

// The flushes the block layer has completed for a device ("loopN"), or
// nothing where the kernel does not count them.
std::optional<long long> completedFlushes(const std::string& device) {
    std::ifstream stat("/sys/block/" + device + "/stat");
    std::vector<long long> fields;
    long long field = 0;
    // Reading stops at the end of the file or at the first thing that is no number. A file that
    // cannot be opened gives no fields and so ends in nothing as well.
    while (stat >> field) {
        fields.push_back(field);
    }
    // Counted from zero, so the line needs at least 16 values; one with 15 gives nothing.
    constexpr std::size_t flushField = 15;
    if (fields.size() <= flushField) {
        return std::nullopt;
    }
    return fields[flushField];
}

TEST_F(LoopDiskTest, AReadAfterWritesFlushesThemToTheDeviceBeforeReading) {
    ATTACH_OR_SKIP(loop, "flush.img", 4 << 20);
    const std::string device = loop->path().substr(5);
    if (!completedFlushes(device)) {
        GTEST_SKIP() << "the kernel counts no flushes in /sys/block/" << device << "/stat";
    }
    OpenedDisks opened = openDisks({deviceRequest(loop->path())});
    ASSERT_EQ(opened.disks.size(), 1u) << onlyRefusal(opened);
    DiskBackend& disk = *opened.disks[0];
    constexpr int64_t block = 32;
    std::vector<uint8_t> data(block * 512);
    // The stamps are made for sectors 32 to 63, the place they are written to, so data read from
    // elsewhere would not match.
    stampSectors(data.data(), block, block, 512, 0x77);
    ASSERT_EQ(disk.writeSectors(block, block, data.data()), bios_status::ok);

    // Taken after the write, so that a flush counted from here on belongs to the read that
    // follows.
    const long long before = *completedFlushes(device);
    // Sectors 0 to 31 do not overlap the written ones, so the flush must come even when a read
    // asks for other data. It also overwrites the buffer, so the stamps found after the next read
    // have come from the disk.
    ASSERT_EQ(disk.readSectors(0, block, data.data()), bios_status::ok);
    EXPECT_GT(*completedFlushes(device), before);
    ASSERT_EQ(disk.readSectors(block, block, data.data()), bios_status::ok);
    EXPECT_EQ(firstUnstamped(data.data(), block, block, 512, 0x77), -1);
}

TEST_F(LoopDiskTest, WithPlainIoReadsComeFromTheDeviceAndNotFromStalePages) {
    constexpr int64_t sectors = 4 * 2048;
    constexpr int64_t block = 32;
    const std::string image = folder.stampedImage("plain.img", sectors, 512, 0x11);
    LoopDevice loop(image, "");
    if (loop.path().empty()) {
        GTEST_SKIP() << "no loop device could be set up (losetup -f failed)";
    }
    // This descriptor keeps the device's cached pages alive; reading fills them.
    const int cached = open(loop.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(cached, 0);
    std::vector<uint8_t> whole(sectors * 512);
    ASSERT_EQ(pread(cached, whole.data(), whole.size(), 0), static_cast<ssize_t>(whole.size()));

    // The image changes beneath the loop device; its cached pages do not see it.
    std::vector<uint8_t> changed(block * 512);
    stampSectors(changed.data(), 3 * block, block, 512, 0x55);
    const int backing = open(image.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(backing, 0);
    ASSERT_EQ(pwrite(backing, changed.data(), changed.size(), 3 * block * 512),
              static_cast<ssize_t>(changed.size()));
    // Brings the change to the storage beneath, so that it is found there even if the loop device
    // reads its file past the page cache.
    ASSERT_EQ(fdatasync(backing), 0);
    close(backing);
    std::vector<uint8_t> data(block * 512);
    // Reads the changed place through the old descriptor. If the old stamps no longer come back,
    // no stale page is left and the test would prove nothing.
    ASSERT_EQ(pread(cached, data.data(), data.size(), 3 * block * 512),
              static_cast<ssize_t>(data.size()));
    if (firstUnstamped(data.data(), 3 * block, block, 512, 0x11) != -1) {
        close(cached);
        GTEST_SKIP() << "the kernel left no stale pages to read";
    }

    // The disk is built by hand on a descriptor without O_DIRECT. openDisks would choose direct
    // I/O for a loop device, and it would refuse this one while cached is open.
    const int fd = open(loop.path().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        LinuxDisk disk(fd, sectors, 512, BiosMode::extended, DiskIdentity{});
        EXPECT_FALSE(disk.directIo());
        // Block 2 was not changed and must still carry 0x11; block 3, right after it, must show
        // 0x55 although the cache held the old data a moment ago.
        ASSERT_EQ(disk.readSectors(2 * block, block, data.data()), bios_status::ok);
        EXPECT_EQ(firstUnstamped(data.data(), 2 * block, block, 512, 0x11), -1);
        ASSERT_EQ(disk.readSectors(3 * block, block, data.data()), bios_status::ok);
        EXPECT_EQ(firstUnstamped(data.data(), 3 * block, block, 512, 0x55), -1);
    }
    close(cached);
}

TEST_F(LoopDiskTest, TheBiosServiceReadsBackAWholeDeviceItWrote) {
    // The size is 3158016 bytes, which is 6168 sectors of 512 or 771 of 4096. It is a whole number
    // of sectors both ways but no whole number of MiB, so large transfers leave a remainder at the
    // end of the device.
    constexpr std::size_t imageBytes = (3 << 20) + 3 * 4096;
    for (const uint16_t sectorSize : {uint16_t{512}, uint16_t{4096}}) {
        const std::string name = "bios" + std::to_string(sectorSize) + ".img";
        ATTACH_OR_SKIP(loop, name, imageBytes, "--sector-size " + std::to_string(sectorSize));
        OpenedDisks opened = openDisks({deviceRequest(loop->path())});
        ASSERT_EQ(opened.disks.size(), 1u) << onlyRefusal(opened);
        ASSERT_EQ(opened.disks[0]->bytesPerSector(), sectorSize);
        // Both passes run on the same open disk. The last argument differs, 0x60 and then 0x61, so
        // data left by the first pass cannot be mistaken for that of the second.
        for (const uint16_t bufferShift : {uint16_t{0}, uint16_t{1}}) {
            SCOPED_TRACE(std::to_string(sectorSize) + " shift " + std::to_string(bufferShift));
            EXPECT_TRUE(serviceReadsBackWhatItWrote(*opened.disks[0], bufferShift,
                                                    static_cast<uint8_t>(0x60 + bufferShift)));
        }
    }
}

}  // namespace
