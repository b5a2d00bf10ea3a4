#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "disk_test_files.h"
#include "linux/ordinary_user.h"
#include "platform/linux/disks/disk_setup.h"
#include "platform/pc/bios_disk_service.h"
#include "service_sweep.h"

namespace {

DiskSpec imageSpec(const std::string& path, uint16_t sectorSize = 512) {
    DiskSpec request;
    request.path = path;
    request.sectorSize = sectorSize;
    request.sectorSizeGiven = sectorSize != 512;
    return request;
}

std::string onlyRefusal(const OpenedDisks& opened) {
    EXPECT_TRUE(opened.disks.empty());
    return opened.refused.size() == 1 ? opened.refused[0].reason : "(no single refusal)";
}

class ImageDiskTest : public ::testing::Test {
  protected:
    ScratchFolder folder;
};

TEST_F(ImageDiskTest, ReadsAndWritesTheSectorsOfTheFile) {
    const std::string path = folder.image("first disk.img", 10 * 512);
    {
        OpenedDisks opened = openDisks({imageSpec(path)});
        ASSERT_EQ(opened.disks.size(), 1u);
        DiskBackend& disk = *opened.disks[0];
        EXPECT_EQ(disk.sectorCount(), 10);
        EXPECT_EQ(disk.bytesPerSector(), 512);
        EXPECT_EQ(disk.biosMode(), BiosMode::extended);
        EXPECT_EQ(disk.identity().model, "first disk.img");
        EXPECT_EQ(disk.identity().firmware, "IMAGE");

        // Buffers the service hands over need not be aligned.
        std::vector<uint8_t> source(2 * 512 + 1, 0xC3);
        ASSERT_EQ(disk.writeSectors(8, 2, source.data() + 1), bios_status::ok);
        std::vector<uint8_t> target(3 * 512 + 3, 0);
        ASSERT_EQ(disk.readSectors(7, 3, target.data() + 3), bios_status::ok);
        EXPECT_TRUE(std::all_of(target.begin() + 3, target.begin() + 3 + 512,
                                [](uint8_t b) { return b == 8; }));
        EXPECT_TRUE(std::all_of(target.begin() + 3 + 512, target.end(),
                                [](uint8_t b) { return b == 0xC3; }));
    }
    const std::vector<uint8_t> file = ScratchFolder::readBytes(path);
    ASSERT_EQ(file.size(), 10 * 512);
    EXPECT_TRUE(
        std::all_of(file.begin() + 8 * 512, file.end(), [](uint8_t b) { return b == 0xC3; }));
    EXPECT_EQ(file[8 * 512 - 1], 8);
}

TEST_F(ImageDiskTest, UsesTheGivenSectorSizeAndBiosMode) {
    DiskSpec request = imageSpec(folder.image("big.img", 4 * 4096), 4096);
    request.mode = BiosMode::extendedWithoutParameters;
    // Without the extended parameters the disk would be addressed in 512-byte sectors.
    EXPECT_EQ(onlyRefusal(openDisks({request})),
              "has 4096-byte sectors; bios=chs and bios=noparams need 512");
    DiskSpec chs = imageSpec(folder.image("chs.img", 4 * 512));
    chs.mode = BiosMode::chsOnly;
    EXPECT_EQ(openDisks({chs}).disks.at(0)->biosMode(), BiosMode::chsOnly);

    request.mode = BiosMode::extended;
    OpenedDisks opened = openDisks({request});
    ASSERT_EQ(opened.disks.size(), 1u);
    DiskBackend& disk = *opened.disks[0];
    EXPECT_EQ(disk.sectorCount(), 4);
    EXPECT_EQ(disk.bytesPerSector(), 4096);
    EXPECT_EQ(disk.biosMode(), BiosMode::extended);

    std::vector<uint8_t> data(4096, 0x5E);
    ASSERT_EQ(disk.writeSectors(3, 1, data.data()), bios_status::ok);
    std::vector<uint8_t> back(2 * 4096);
    ASSERT_EQ(disk.readSectors(2, 2, back.data()), bios_status::ok);
    EXPECT_EQ(back[0], 2 * 4096 / 512 + 1);
    EXPECT_TRUE(std::all_of(back.begin() + 4096, back.end(), [](uint8_t b) { return b == 0x5E; }));
}

TEST_F(ImageDiskTest, IdentityIsTheFileNameInTheCodePageCutToFortyCharacters) {
    // "ü" is one character of the code page, "€" has none there.
    const std::string name = "\xc3\xbc\xe2\x82\xac-" + std::string(50, 'x') + ".img";
    OpenedDisks opened = openDisks({imageSpec(folder.image(name, 512))});
    ASSERT_EQ(opened.disks.size(), 1u);
    EXPECT_EQ(opened.disks[0]->identity().model, "\x81?-" + std::string(37, 'x'));
    EXPECT_EQ(opened.disks[0]->identity().serial, "");
}

TEST_F(ImageDiskTest, AnImageThatAnotherProgramHoldsALockOnIsInUse) {
    const std::string path = folder.image("held.img", 8 * 512);
    // As a virtual machine holds its disk image: a read lock on a few bytes.
    const int holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 100;
    range.l_len = 1;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &range), 0);
    EXPECT_EQ(onlyRefusal(openDisks({imageSpec(path)})), "in use");
    close(holder);
    EXPECT_EQ(openDisks({imageSpec(path)}).disks.size(), 1u);
}

TEST_F(ImageDiskTest, ASecondOpenOfALockedImageIsRefusedUntilTheFirstCloses) {
    const std::string path = folder.image("locked.img", 8 * 512);
    {
        OpenedDisks first = openDisks({imageSpec(path)});
        ASSERT_EQ(first.disks.size(), 1u);
        EXPECT_EQ(onlyRefusal(openDisks({imageSpec(path)})), "in use");
    }
    EXPECT_EQ(openDisks({imageSpec(path)}).disks.size(), 1u);
}

TEST_F(ImageDiskTest, TheSameImageGivenTwiceIsRefusedTheSecondTime) {
    const std::string path = folder.image("twice.img", 8 * 512);
    const std::string link = folder.file("link.img");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    const std::string hardLink = folder.file("hard.img");
    ASSERT_EQ(::link(path.c_str(), hardLink.c_str()), 0);
    const std::string other = folder.image("other.img", 8 * 512);

    OpenedDisks opened =
        openDisks({imageSpec(path), imageSpec(other), imageSpec(link), imageSpec(hardLink)});
    ASSERT_EQ(opened.disks.size(), 2u);
    EXPECT_EQ(opened.disks[0]->identity().model, "twice.img");
    EXPECT_EQ(opened.disks[1]->identity().model, "other.img");
    ASSERT_EQ(opened.refused.size(), 2u);
    EXPECT_EQ(opened.refused[0].path, link);
    EXPECT_EQ(opened.refused[0].reason, "given twice: the same disk as " + path);
    EXPECT_EQ(opened.refused[1].path, hardLink);
    EXPECT_EQ(opened.refused[1].reason, "given twice: the same disk as " + path);
}

TEST_F(ImageDiskTest, DisksBeyondTheFourOfferedAreRefusedWithoutBeingOpened) {
    std::vector<DiskSpec> requests;
    for (int i = 0; i < 7; ++i) {
        requests.push_back(imageSpec(folder.image("disk" + std::to_string(i) + ".img", 8 * 512)));
    }
    // A disk that cannot be offered leaves its place to the next one.
    requests.insert(requests.begin() + 1, imageSpec(folder.file("missing.img")));
    OpenedDisks opened = openDisks(requests);
    ASSERT_EQ(opened.disks.size(), 4u);
    EXPECT_EQ(opened.disks[3]->identity().model, "disk3.img");
    EXPECT_EQ(opened.paths, (std::vector<std::string>{requests[0].path, requests[2].path,
                                                      requests[3].path, requests[4].path}));
    ASSERT_EQ(opened.refused.size(), 4u);
    EXPECT_EQ(opened.refused[0].reason, "not found");
    for (int i = 4; i < 7; ++i) {
        SCOPED_TRACE(i);
        const RefusedDisk& refused = opened.refused[static_cast<std::size_t>(i - 3)];
        EXPECT_EQ(refused.path, folder.file("disk" + std::to_string(i) + ".img"));
        EXPECT_EQ(refused.reason, "beyond the 4 disks the program offers");
        // Not kept locked: another run may have it.
        EXPECT_EQ(openDisks({imageSpec(refused.path)}).disks.size(), 1u);
    }
}

TEST_F(ImageDiskTest, WhatIsNoDiskIsRefusedWithItsReason) {
    folder.image("small.img", 511);
    std::filesystem::create_directory(folder.file("folder"));
    ASSERT_EQ(symlink(folder.file("folder").c_str(), folder.file("folder-link").c_str()), 0);
    ASSERT_EQ(symlink(folder.file("gone").c_str(), folder.file("dangling").c_str()), 0);
    const std::vector<std::pair<DiskSpec, std::string>> cases = {
        {imageSpec(folder.file("missing.img")), "not found"},
        {imageSpec(folder.file("missing/x.img")), "not found"},
        {imageSpec(folder.file("dangling")), "not found"},
        {imageSpec(folder.file("folder")), "a directory, not a disk"},
        {imageSpec(folder.file("folder-link")), "a directory, not a disk"},
        {imageSpec("/dev/null"), "neither a block device nor an image file"},
        {imageSpec(folder.file("small.img")), "smaller than one sector of 512 bytes"},
        {imageSpec(folder.image("small4k.img", 4095), 4096),
         "smaller than one sector of 4096 bytes"},
        {imageSpec(folder.image("odd.img", 10 * 512 + 100)),
         "size 5220 bytes is not a whole number of 512-byte sectors (its last 100 bytes could "
         "not be erased)"},
        {imageSpec(folder.image("odd4k.img", 4 * 4096 + 512), 4096),
         "size 16896 bytes is not a whole number of 4096-byte sectors (its last 512 bytes could "
         "not be erased)"},
    };
    for (const auto& [request, reason] : cases) {
        SCOPED_TRACE(request.path);
        const OpenedDisks opened = openDisks({request});
        EXPECT_EQ(onlyRefusal(opened), reason);
        ASSERT_EQ(opened.refused.size(), 1u);
        EXPECT_EQ(opened.refused[0].path, request.path);
    }
}

TEST_F(ImageDiskTest, AnUnwritableImageIsRefusedForLackOfPermission) {
    const std::string path = folder.image("readonly.img", 8 * 512);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const auto refusedForPermission = [&path] {
        return onlyRefusal(openDisks({imageSpec(path)})) == "no permission" ? 0 : 1;
    };
    EXPECT_EQ(
        asOrdinaryUser(std::filesystem::path(path).parent_path().string(), refusedForPermission),
        0);
}

TEST_F(ImageDiskTest, FaultsAreLaidOverTheImage) {
    const std::string path = folder.image("faulty.img", 8 * 512);
    DiskSpec request = imageSpec(path);
    request.faults.failWrite = {{2, 3}};
    request.faults.failRead = {{6, 6}};
    request.faults.corrupt = {{5, 5}};
    request.faults.failFlush = true;
    {
        OpenedDisks opened = openDisks({request});
        ASSERT_EQ(opened.disks.size(), 1u);
        DiskBackend& disk = *opened.disks[0];
        EXPECT_EQ(disk.sectorCount(), 8);
        EXPECT_EQ(disk.identity().model, "faulty.img");

        std::vector<uint8_t> data(2 * 512, 0xEE);
        EXPECT_EQ(disk.writeSectors(1, 2, data.data()), bios_status::writeFault);
        EXPECT_EQ(disk.writeSectors(4, 2, data.data()), bios_status::ok);
        EXPECT_EQ(disk.readSectors(6, 1, data.data()), bios_status::uncorrectableRead);
        ASSERT_EQ(disk.readSectors(4, 2, data.data()), bios_status::ok);
        EXPECT_EQ(data[0], 0xEE);
        EXPECT_NE(data[512], 0xEE);
        EXPECT_EQ(disk.flush(), bios_status::writeFault);
    }
    const std::vector<uint8_t> file = ScratchFolder::readBytes(path);
    EXPECT_EQ(file[1 * 512], 2);  // the failed write left the image alone
    EXPECT_EQ(file[5 * 512], 0xEE);
}

TEST_F(ImageDiskTest, TheBiosServiceReadsBackWhatItWroteToAnImage) {
    const std::string path = folder.image("bios.img", 64 * 512);
    OpenedDisks opened = openDisks({imageSpec(path)});
    ASSERT_EQ(opened.disks.size(), 1u);
    ConventionalMemory memory;
    BiosDiskService service(memory);
    service.addDisk(*opened.disks[0]);
    const FarAddress buffer = memory.allocate(4 * 512);
    const FarAddress packet = memory.allocate(diskAddressPacketBytes);

    const auto transfer = [&](uint16_t ax, uint8_t count, uint8_t first) {
        return extendedTransfer(service, memory, packet, ax, first, count, buffer);
    };
    std::memset(memory.at(buffer), 0x6B, 4 * 512);
    BiosRegisters out = transfer(0x4300, 4, 60);
    ASSERT_EQ(out.flags & carryFlag, 0) << std::hex << out.ax;
    std::memset(memory.at(buffer), 0, 4 * 512);
    out = transfer(0x4200, 4, 59);
    ASSERT_EQ(out.flags & carryFlag, 0) << std::hex << out.ax;
    const uint8_t* data = memory.at(buffer);
    EXPECT_EQ(data[0], 60);
    EXPECT_TRUE(std::all_of(data + 512, data + 4 * 512, [](uint8_t b) { return b == 0x6B; }));
    // Sector 64 lies beyond the end of the image.
    out = transfer(0x4200, 1, 64);
    EXPECT_NE(out.flags & carryFlag, 0);
}

}  // namespace
