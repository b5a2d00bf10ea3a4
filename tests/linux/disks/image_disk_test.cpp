/*
 * Runs openDisks on scratch image files and checks which are offered as disks, which are refused,
 * and with what exact text. A test builds DiskRequests, and OpenedDisks brings back the disks,
 * their claims and the refusals; sectors then go through DiskBackend, or through BiosDiskService
 * on top of it. An offered image stays held while its OpenedDisks lives, so tests end a scope
 * before they open the same image again. Some tests take the part of the other program themselves,
 * with a descriptor, a lock, a mapping or a lease, and checkClaimAgain tells whether a claim still
 * holds.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "disk_test_files.h"
#include "linux/ordinary_user.h"
#include "platform/linux/disks/disk_opener.h"
#include "platform/linux/kernel_files.h"
#include "platform/pc/bios_disk_service.h"
#include "service_sweep.h"

namespace {

// The sector size counts as given by the user only when it differs from 512, so a test that needs
// an explicit 512 has to set sectorSizeGiven itself.
DiskRequest imageRequest(const std::string& path, uint16_t sectorSize = 512) {
    DiskRequest request;
    request.path = path;
    request.sectorSize = sectorSize;
    request.sectorSizeGiven = sectorSize != 512;
    return request;
}

// Reads the first refusal only when there is exactly one. Otherwise it returns a text that matches
// no expected reason, so the caller's comparison fails legibly instead of indexing an empty list.
// An offered disk fails the test here as well.
std::string onlyRefusal(const OpenedDisks& opened) {
    EXPECT_TRUE(opened.disks.empty());
    return opened.refused.size() == 1 ? refusalText(opened.refused[0].reason)
                                      : "(no single refusal)";
}

// Keeps the order of the claims, so callers can compare the result with the requests they expect
// to be offered, in order.
std::vector<std::string> pathsOf(const OpenedDisks& opened) {
    std::vector<std::string> paths;
    for (const DiskClaim& claim : opened.claims) {
        paths.push_back(claim.path);
    }
    return paths;
}

class ImageDiskTest : public ::testing::Test {
  protected:
    // GoogleTest makes a new fixture for each test, so each has a folder of its own and file names
    // such as other.img can recur between tests.
    ScratchFolder folder;
};

TEST_F(ImageDiskTest, ReadsAndWritesTheSectorsOfTheFile) {
    const std::string path = folder.image("first disk.img", 10 * 512);
    {
        OpenedDisks opened = openDisks({imageRequest(path)});
        ASSERT_EQ(opened.disks.size(), 1u);
        DiskBackend& disk = *opened.disks[0];
        EXPECT_EQ(disk.sectorCount(), 10);
        EXPECT_EQ(disk.bytesPerSector(), 512);
        EXPECT_EQ(disk.biosMode(), BiosMode::extended);
        EXPECT_EQ(disk.identity().model, "first disk.img");
        EXPECT_EQ(disk.identity().firmware, "IMAGE");

        // Buffers the service hands over need not be aligned.
        std::vector<uint8_t> source(2 * 512 + 1, 0xC3);
        // The offsets of 1 and 3 bytes put both buffers at odd addresses, and the vectors are
        // longer by just that much. The write covers sectors 8 and 9, the last two of the image.
        ASSERT_EQ(disk.writeSectors(8, 2, source.data() + 1), bios_status::ok);
        std::vector<uint8_t> target(3 * 512 + 3, 0);
        ASSERT_EQ(disk.readSectors(7, 3, target.data() + 3), bios_status::ok);
        // The read starts one sector before the written ones. The scratch image fills its 512-byte
        // block n with the byte n + 1, so the untouched sector 7 reads as 8, and sectors 8 and 9
        // as C3h.
        EXPECT_TRUE(std::all_of(target.begin() + 3, target.begin() + 3 + 512,
                                [](uint8_t b) { return b == 8; }));
        EXPECT_TRUE(std::all_of(target.begin() + 3 + 512, target.end(),
                                [](uint8_t b) { return b == 0xC3; }));
    }
    // Read after the scope has closed the disk, so this checks what reached the file, not what the
    // disk object gives back.
    const std::vector<uint8_t> file = ScratchFolder::readBytes(path);
    ASSERT_EQ(file.size(), 10 * 512);
    EXPECT_TRUE(
        std::all_of(file.begin() + 8 * 512, file.end(), [](uint8_t b) { return b == 0xC3; }));
    // The last byte before the written range: a write that began too early would have changed it.
    EXPECT_EQ(file[8 * 512 - 1], 8);
}

TEST_F(ImageDiskTest, UsesTheGivenSectorSizeAndBiosMode) {
    DiskRequest request = imageRequest(folder.image("big.img", 4 * 4096), 4096);
    request.mode = BiosMode::extendedWithoutParameters;
    // Without the extended parameters the disk would be addressed in 512-byte sectors.
    EXPECT_EQ(onlyRefusal(openDisks({request})),
              "has 4096-byte sectors; bios=chs and bios=noparams need 512");
    DiskRequest chs = imageRequest(folder.image("chs.img", 4 * 512));
    chs.mode = BiosMode::chsOnly;
    // The temporary OpenedDisks lives to the end of the full expression, so the disk is still
    // there when its mode is read. With no disk offered, at() throws instead of reading past the
    // end.
    EXPECT_EQ(openDisks({chs}).disks.at(0)->biosMode(), BiosMode::chsOnly);

    // The same request on the same file, with only the mode changed, is now accepted: the refusal
    // above came from the mode and not from the image.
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
    // The image is filled by 512-byte blocks whatever the sector size: sector 2 of 4096 bytes
    // starts at block 16, which holds the byte 17.
    EXPECT_EQ(back[0], 2 * 4096 / 512 + 1);
    EXPECT_TRUE(std::all_of(back.begin() + 4096, back.end(), [](uint8_t b) { return b == 0x5E; }));
}

TEST_F(ImageDiskTest, IdentityIsTheFileNameInTheCodePageCutToFortyCharacters) {
    // "ü" is one character of the code page, "€" has none there.
    const std::string name = "\xc3\xbc\xe2\x82\xac-" + std::string(50, 'x') + ".img";
    OpenedDisks opened = openDisks({imageRequest(folder.image(name, 512))});
    ASSERT_EQ(opened.disks.size(), 1u);
    // The name has 57 characters: "ü", "€", "-", 50 times "x" and ".img". After the conversion the
    // first three take one byte each, which leaves 37 of the 40 for "x"; the extension is cut off.
    EXPECT_EQ(opened.disks[0]->identity().model, "\x81?-" + std::string(37, 'x'));
    EXPECT_EQ(opened.disks[0]->identity().serial, "");
}

TEST_F(ImageDiskTest, AnImageThatAnotherProgramHoldsALockOnIsInUse) {
    const std::string path = folder.image("held.img", 8 * 512);
    // As a virtual machine holds its disk image: a read lock on a few bytes.
    const int holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // The braces zero the whole structure, which matters for l_pid: the kernel refuses an open
    // file description lock whose l_pid is not 0.
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 100;
    range.l_len = 1;
    // An F_OFD_SETLK lock belongs to the open file description, so it conflicts with other opens
    // even within this process. A classic F_SETLK lock would not, since the test and openDisks
    // share one process.
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &range), 0);
    EXPECT_EQ(onlyRefusal(openDisks({imageRequest(path)})), "in use");
    // Closing the only descriptor of the description drops its lock, and the image can be offered
    // again.
    close(holder);
    EXPECT_EQ(openDisks({imageRequest(path)}).disks.size(), 1u);
}

// The kernel cuts this name to 15 characters, so it is read from /proc rather than built from the
// program's path. A child made by fork without exec keeps the same name, which the lease test
// below relies on.
std::string commandOfThisProcess() {
    std::ifstream in("/proc/self/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// "PID (NAME)" of this process, as a refusal names a process.
std::string thisProcess() {
    return std::to_string(getpid()) + " (" + commandOfThisProcess() + ")";
}

TEST_F(ImageDiskTest, AnImageThatAnyoneHasOpenIsInUseAndItsHolderIsNamed) {
    const std::string path = folder.image("open.img", 8 * 512);
    // Only a descriptor, without any lock; and only a mapping, its
    // descriptor closed, as a program that maps a file may leave it.
    const int holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    EXPECT_EQ(onlyRefusal(openDisks({imageRequest(path)})),
              "in use: open in process " + thisProcess());
    // A mapping holds its own reference to the file, so the file stays in use after the close
    // below, when no descriptor in /proc shows it any more.
    void* mapping = mmap(nullptr, 512, PROT_READ, MAP_SHARED, holder, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    close(holder);
    EXPECT_EQ(onlyRefusal(openDisks({imageRequest(path)})),
              "in use: open in process " + thisProcess());
    // Has to come before the last openDisks, which would otherwise still find the image mapped.
    munmap(mapping, 512);
    EXPECT_EQ(openDisks({imageRequest(path)}).disks.size(), 1u);
}

// Each open of an offered image breaks its lease: the opener is not held
// up and is named, the check refuses the image while the opener has it
// open, and the lease is taken again once it has closed it.
TEST_F(ImageDiskTest, AnOpenOfAnOfferedImageIsNotHeldUpAndIsNamedUntilItCloses) {
    const std::string path = folder.image("offered.img", 8 * 512);
    OpenedDisks opened = openDisks({imageRequest(path)});
    ASSERT_EQ(opened.disks.size(), 1u);
    const DiskClaim& claim = opened.claims[0];
    ASSERT_EQ(claim.kind, ClaimKind::leasedImage);
    // An empty optional means that the claim still holds; a refusal says why it does not.
    EXPECT_FALSE(checkClaimAgain(claim, StorageUsers()));

    // The second round can only pass if the lease was taken again after the first. The loop
    // variable hides the function open, hence the ::open below.
    for (std::size_t open = 1; open <= 2; ++open) {
        SCOPED_TRACE(open);
        // Without giving way, the open would wait out the lease-break time.
        const auto before = std::chrono::steady_clock::now();
        // A write lease is broken even by an open for reading. This thread is held inside open
        // until the lease gives way, so the steps that follow cannot be what releases it.
        const int opener = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const auto waited = std::chrono::steady_clock::now() - before;
        ASSERT_GE(opener, 0);
        // Linux waits 45 seconds by default before it breaks a lease by force, so 5 seconds tells
        // giving way from waiting it out, with room for a slow machine.
        EXPECT_LT(waited, std::chrono::seconds(5));
        const std::optional<Refusal> refusal = checkClaimAgain(claim, StorageUsers());
        // The check above has to run while the opener still has the image open. The close comes
        // before the assertions, so that a failing one does not leave the descriptor open.
        close(opener);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusalText(*refusal), "in use: open in process " + thisProcess());
        const std::vector<HoldingProcess> openers = opened.leaseBreaks->openersOf(claim.fd);
        // The list of openers grows and keeps those that have closed again: one entry after the
        // first round, two after the second, the newest last.
        ASSERT_EQ(openers.size(), open);
        EXPECT_EQ(openers.back().pid, getpid());
        // Closed again: the lease is taken again, and the next open breaks it.
        EXPECT_FALSE(checkClaimAgain(claim, StorageUsers()));
        EXPECT_EQ(fcntl(claim.fd, F_GETLEASE), F_WRLCK);
    }
    // The disk itself goes on.
    std::vector<uint8_t> data(512, 0x3C);
    EXPECT_EQ(opened.disks[0]->writeSectors(1, 1, data.data()), bios_status::ok);
}

// Another run that only looks at an image does not open it, and so does
// not break the lease of the run that holds it.
TEST_F(ImageDiskTest, AnImageLeasedByAnotherProcessIsRefusedWithoutBeingOpened) {
    const std::string path = folder.image("leased.img", 8 * 512);
    // The pipe makes the parent wait until the child has tried to take the lease; without it
    // openDisks could run before there is any lease to find.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // A lease of another process. Nothing there answers a break of it:
        // the kernel's SIGIO would end the process.
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        // The child only reports "y" or "n" and leaves the assertions to the parent, since a
        // failure recorded in the child would not reach the parent's test result.
        const char leased = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
        [[maybe_unused]] const ssize_t told = write(ready[1], &leased, 1);
        // The lease lasts only as long as the child's descriptor, so the child waits here to be
        // killed. _exit would skip the destructors and exit handlers it inherited, among them the
        // fixture's, which belong to the parent.
        pause();
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    char leased = 0;
    ASSERT_EQ(read(ready[0], &leased, 1), 1);
    close(ready[0]);
    close(ready[1]);
    const OpenedDisks opened = openDisks({imageRequest(path)});
    // Has to be read before the kill, which ends the lease. The spaces around the number keep
    // process 123 from matching an entry of process 1234.
    const bool stillLeased =
        std::string(kernelFileText("/proc/locks")).find(" " + std::to_string(holder) + " ") !=
        std::string::npos;
    // The child is ended and reaped before the assertions on the outcome, so that a failing one
    // does not leave it waiting in pause.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ASSERT_EQ(leased, 'y');
    EXPECT_TRUE(opened.disks.empty());
    ASSERT_EQ(opened.refused.size(), 1u);
    EXPECT_EQ(
        refusalText(opened.refused[0].reason),
        "in use: open in process " + std::to_string(holder) + " (" + commandOfThisProcess() + ")");
    EXPECT_TRUE(stillLeased);
}

TEST_F(ImageDiskTest, AnImageReplacedAtItsPathFailsTheCheck) {
    const std::string path = folder.image("replaced.img", 8 * 512);
    OpenedDisks opened = openDisks({imageRequest(path)});
    ASSERT_EQ(opened.disks.size(), 1u);
    const std::string other = folder.image("other.img", 8 * 512);
    // The path now leads to another file, while the claim's descriptor still refers to the old
    // one. Both have the same size, so the size cannot give the change away.
    ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
    const std::optional<Refusal> refusal = checkClaimAgain(opened.claims[0], StorageUsers());
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusalText(*refusal), "no longer the disk that was offered at this path");
}

// An ordinary user gets no lease on a file of another's, and cannot see
// every process that might hold it: the image is refused, unless the user
// owns it and so has its lease.
TEST_F(ImageDiskTest, WithNeitherALeaseNorASightOfEveryProcessAnImageIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to make an image of another owner";
    }
    const std::string shared = folder.image("shared.img", 8 * 512);
    // Everyone may read and write this image, so its refusal below cannot come from missing
    // permission.
    ASSERT_EQ(chmod(shared.c_str(), 0666), 0);
    const std::string own = folder.image("own.img", 8 * 512);
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Linux grants a lease to the owner of a file or to a process with CAP_LEASE. Ownership is
    // what sets this image apart from the shared one for an ordinary user.
    ASSERT_EQ(chown(own.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // The result tells which half failed: 1 if the shared image was not refused as expected, 2 if
    // the user's own was not offered under a lease, 0 if both went well.
    const auto check = [&shared, &own] {
        const OpenedDisks refused = openDisks({imageRequest(shared)});
        if (refused.refused.size() != 1 ||
            refusalText(refused.refused[0].reason) !=
                "cannot tell whether it is in use (run as root or as the file's owner)") {
            return 1;
        }
        const OpenedDisks offered = openDisks({imageRequest(own)});
        return offered.claims.size() == 1 && offered.claims[0].kind == ClaimKind::leasedImage ? 0
                                                                                              : 2;
    };
    EXPECT_EQ(asOrdinaryUser(std::filesystem::path(shared).parent_path().string(), check), 0);
}

TEST_F(ImageDiskTest, ASecondOpenOfALockedImageIsRefusedUntilTheFirstCloses) {
    const std::string path = folder.image("locked.img", 8 * 512);
    {
        // The named variable holds the image until the end of the scope; a temporary would let go
        // of it before the second open.
        OpenedDisks first = openDisks({imageRequest(path)});
        ASSERT_EQ(first.disks.size(), 1u);
        EXPECT_EQ(onlyRefusal(openDisks({imageRequest(path)})), "in use");
    }
    EXPECT_EQ(openDisks({imageRequest(path)}).disks.size(), 1u);
}

TEST_F(ImageDiskTest, TheSameImageGivenTwiceIsRefusedTheSecondTime) {
    const std::string path = folder.image("twice.img", 8 * 512);
    const std::string link = folder.file("link.img");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    const std::string hardLink = folder.file("hard.img");
    ASSERT_EQ(::link(path.c_str(), hardLink.c_str()), 0);
    const std::string other = folder.image("other.img", 8 * 512);

    // Both links lead to the file of the first request, so comparing paths would not find them.
    // The first request wins and is the one named in the refusals, and the other image between
    // them is offered as usual.
    OpenedDisks opened = openDisks(
        {imageRequest(path), imageRequest(other), imageRequest(link), imageRequest(hardLink)});
    ASSERT_EQ(opened.disks.size(), 2u);
    EXPECT_EQ(opened.disks[0]->identity().model, "twice.img");
    EXPECT_EQ(opened.disks[1]->identity().model, "other.img");
    ASSERT_EQ(opened.refused.size(), 2u);
    EXPECT_EQ(opened.refused[0].path, link);
    EXPECT_EQ(refusalText(opened.refused[0].reason), "given twice: the same disk as " + path);
    EXPECT_EQ(opened.refused[1].path, hardLink);
    EXPECT_EQ(refusalText(opened.refused[1].reason), "given twice: the same disk as " + path);
}

// Writing the report would open the image during the run; the report is
// never written through a symbolic link.
// A disk named by its serial number or by a stable name that no link
// stands for is looked up among the machine's whole disks; what names none,
// or names nothing, is refused under the name it was given.
TEST_F(ImageDiskTest, ADiskNamedBySerialOrStableNameThatNoDiskHasIsRefusedByThatName) {
    std::string error;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"serial=", "an empty serial number names no disk"},
        {"serial=KEHRWERK-NO-SUCH-SERIAL-0", "no disk has this serial number"},
        {"/dev/disk/by-id/ata-KEHRWERK_NO_SUCH_DISK_0",
         "not found: no such link, and no disk has this name"},
        {"/dev/disk/by-path/pci-0000:ff:1f.7-ata-9",
         "not found: no such link, and no disk has this name"},
    };
    for (const auto& [argument, reason] : cases) {
        SCOPED_TRACE(argument);
        const std::optional<DiskRequest> request = parseDiskArgument(argument, error);
        // The argument itself parses, even with an empty serial number: the refusal comes from
        // openDisks.
        ASSERT_TRUE(request) << error;
        const OpenedDisks opened = openDisks({*request});
        EXPECT_EQ(onlyRefusal(opened), reason);
        EXPECT_EQ(opened.refused.at(0).path, argument);
    }
}

TEST_F(ImageDiskTest, AnImageThatIsTheReportFileIsRefused) {
    const std::string path = folder.image("report.img", 8 * 512);
    const std::string hardLink = folder.file("hard.log");
    ASSERT_EQ(link(path.c_str(), hardLink.c_str()), 0);
    const std::string symbolicLink = folder.file("link.log");
    ASSERT_EQ(symlink(path.c_str(), symbolicLink.c_str()), 0);
    const std::string other = folder.image("other.img", 8 * 512);
    // Each case pairs a report path with the images still offered. The image's own path and a hard
    // link are the same file as the image, so it is refused. A symbolic link is not followed and
    // new.log does not exist yet, so both images stay.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {path, {other}},
        {hardLink, {other}},
        {symbolicLink, {path, other}},
        {folder.file("new.log"), {path, other}},
    };
    for (const auto& [report, offered] : cases) {
        SCOPED_TRACE(report);
        const OpenedDisks opened = openDisks({imageRequest(path), imageRequest(other)}, report);
        EXPECT_EQ(pathsOf(opened), offered);
        if (offered.size() == 1) {
            ASSERT_EQ(opened.refused.size(), 1u);
            EXPECT_EQ(refusalText(opened.refused[0].reason), "holds the report file of the run");
        }
    }
}

TEST_F(ImageDiskTest, DisksBeyondTheSixteenOfferedAreRefusedWithoutBeingOpened) {
    std::vector<DiskRequest> requests;
    for (int i = 0; i < 19; ++i) {
        requests.push_back(
            imageRequest(folder.image("disk" + std::to_string(i) + ".img", 8 * 512)));
    }
    // A disk that cannot be offered leaves its place to the next one.
    requests.insert(requests.begin() + 1, imageRequest(folder.file("missing.img")));
    OpenedDisks opened = openDisks(requests);
    ASSERT_EQ(opened.disks.size(), 16u);
    EXPECT_EQ(opened.disks[15]->identity().model, "disk15.img");
    std::vector<std::string> offered{requests[0].path};
    // Requests 2 to 16 are disk1 to disk15, which with disk0 make the sixteen.
    for (std::size_t i = 2; i <= 16; ++i) {
        offered.push_back(requests[i].path);
    }
    EXPECT_EQ(pathsOf(opened), offered);
    ASSERT_EQ(opened.refused.size(), 4u);
    EXPECT_EQ(refusalText(opened.refused[0].reason), "not found");
    for (int i = 16; i < 19; ++i) {
        SCOPED_TRACE(i);
        // The missing file is refusal 0, so disk16 to disk18 are refusals 1 to 3.
        const RefusedDisk& refused = opened.refused[static_cast<std::size_t>(i - 15)];
        EXPECT_EQ(refused.path, folder.file("disk" + std::to_string(i) + ".img"));
        EXPECT_EQ(refusalText(refused.reason), "beyond the 16 disks the program offers");
        // Not kept locked: another run may have it.
        EXPECT_EQ(openDisks({imageRequest(refused.path)}).disks.size(), 1u);
    }
}

// Behind the sixteen, a disk that someone else holds open is named as in
// use; the program's own holds of the disks it offers do not count.
TEST_F(ImageDiskTest, BeyondTheSixteenOfferedAnotherHoldersUseIsNamed) {
    std::vector<DiskRequest> requests;
    for (int i = 0; i < 17; ++i) {
        requests.push_back(
            imageRequest(folder.image("disk" + std::to_string(i) + ".img", 8 * 512)));
    }
    // The 18th request repeats the first, which the program itself then holds. It is refused for
    // its place beyond the sixteen, neither as in use nor as given twice.
    requests.push_back(requests[0]);
    const int holder = open(requests[16].path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    const OpenedDisks opened = openDisks(requests);
    close(holder);
    EXPECT_EQ(opened.disks.size(), 16u);
    ASSERT_EQ(opened.refused.size(), 2u);
    EXPECT_EQ(refusalText(opened.refused[0].reason), "in use: open in process " + thisProcess());
    EXPECT_EQ(refusalText(opened.refused[1].reason), "beyond the 16 disks the program offers");
}

TEST_F(ImageDiskTest, WhatIsNoDiskIsRefusedWithItsReason) {
    folder.image("small.img", 511);
    std::filesystem::create_directory(folder.file("folder"));
    ASSERT_EQ(symlink(folder.file("folder").c_str(), folder.file("folder-link").c_str()), 0);
    ASSERT_EQ(symlink(folder.file("gone").c_str(), folder.file("dangling").c_str()), 0);
    // Links are followed, so a link counts as what it leads to. The sizes sit at the edges: 511
    // and 4095 are one byte short of a sector, and 16896 bytes are 33 whole sectors of 512 but not
    // a whole number of 4096, so the requested size decides.
    const std::vector<std::pair<DiskRequest, std::string>> cases = {
        {imageRequest(folder.file("missing.img")), "not found"},
        {imageRequest(folder.file("missing/x.img")), "not found"},
        {imageRequest(folder.file("dangling")), "not found"},
        {imageRequest(folder.file("folder")), "a directory, not a disk"},
        {imageRequest(folder.file("folder-link")), "a directory, not a disk"},
        {imageRequest("/dev/null"), "neither a block device nor an image file"},
        {imageRequest(folder.file("small.img")), "smaller than one sector of 512 bytes"},
        {imageRequest(folder.image("small4k.img", 4095), 4096),
         "smaller than one sector of 4096 bytes"},
        {imageRequest(folder.image("odd.img", 10 * 512 + 100)),
         "size 5220 bytes is not a whole number of 512-byte sectors (its last 100 bytes could "
         "not be erased)"},
        {imageRequest(folder.image("odd4k.img", 4 * 4096 + 512), 4096),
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
    // Runs as an ordinary user because root may write to a file whatever its mode bits say.
    const auto refusedForPermission = [&path] {
        return onlyRefusal(openDisks({imageRequest(path)})) == "no permission" ? 0 : 1;
    };
    EXPECT_EQ(
        asOrdinaryUser(std::filesystem::path(path).parent_path().string(), refusedForPermission),
        0);
}

TEST_F(ImageDiskTest, FaultsAreLaidOverTheImage) {
    const std::string path = folder.image("faulty.img", 8 * 512);
    DiskRequest request = imageRequest(path);
    // Ranges name the first and the last sector, both included: {2, 3} leaves sector 4 writable,
    // as the second write below shows.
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
        // Covers sectors 1 and 2, of which only 2 is faulty, yet nothing is written: sector 1
        // still holds its fill byte 2 in the file at the end.
        EXPECT_EQ(disk.writeSectors(1, 2, data.data()), bios_status::writeFault);
        EXPECT_EQ(disk.writeSectors(4, 2, data.data()), bios_status::ok);
        EXPECT_EQ(disk.readSectors(6, 1, data.data()), bios_status::uncorrectableRead);
        ASSERT_EQ(disk.readSectors(4, 2, data.data()), bios_status::ok);
        EXPECT_EQ(data[0], 0xEE);
        // Corruption changes what is read and not what is stored: sector 5 reads back altered
        // here, while the file holds EEh. Sector 4 in the same call comes back as written.
        EXPECT_NE(data[512], 0xEE);
        EXPECT_EQ(disk.flush(), bios_status::writeFault);
    }
    const std::vector<uint8_t> file = ScratchFolder::readBytes(path);
    EXPECT_EQ(file[1 * 512], 2);  // the failed write left the image alone
    EXPECT_EQ(file[5 * 512], 0xEE);
}

TEST_F(ImageDiskTest, AHiddenAreaIsTakenOffTheImagesEndAndNoCallReachesIt) {
    const std::string path = folder.image("hiding.img", 64 * 512);
    const std::vector<uint8_t> before = ScratchFolder::readBytes(path);
    DiskRequest request = imageRequest(path);
    // The first number is the part hidden by the HPA, the second by the DCO. Of 64 sectors 60 stay
    // visible, 0 to 59.
    request.hidden = {4, 0};
    request.faults.failFlush = true;  // laid over it, the area still shows
    {
        OpenedDisks opened = openDisks({request});
        ASSERT_EQ(opened.disks.size(), 1u);
        EXPECT_EQ(opened.disks[0]->sectorCount(), 60);
        EXPECT_EQ(opened.disks[0]->hiddenSectors().byHpa, 4);
        EXPECT_EQ(opened.disks[0]->hiddenSectors().byDco, 0);
        // Memory and service are declared after the opened disks and so are destroyed before the
        // disk the service works on.
        ConventionalMemory memory;
        BiosDiskService service(memory);
        service.addDisk(*opened.disks[0]);
        EXPECT_EQ(service.hiddenSectors(0x80).byHpa, 4);
        const FarAddress buffer = memory.allocate(4 * 512);
        const FarAddress packet = memory.allocate(diskAddressPacketBytes);
        std::memset(memory.at(buffer), 0x6B, 4 * 512);
        // Sectors 56 to 59 are the last visible ones and can be written (43h in AH is the extended
        // write); the next call starts at 60, the first hidden sector, and has to fail with the
        // carry flag set.
        EXPECT_EQ(
            extendedTransfer(service, memory, packet, 0x4300, 56, 4, buffer).flags & carryFlag, 0);
        EXPECT_NE(
            extendedTransfer(service, memory, packet, 0x4300, 60, 1, buffer).flags & carryFlag, 0);
        opened.disks[0]->release();
    }
    const std::vector<uint8_t> after = ScratchFolder::readBytes(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::all_of(after.begin() + 56 * 512, after.begin() + 60 * 512,
                            [](uint8_t b) { return b == 0x6B; }));
    // Compared with the bytes read before the run, so any change to the hidden sectors 60 to 63
    // shows.
    EXPECT_TRUE(std::equal(after.begin() + 60 * 512, after.end(), before.begin() + 60 * 512));

    // The limit from both sides: hiding all 64 sectors is refused, hiding 63 leaves one and is
    // accepted.
    request.hidden = {0, 64};
    EXPECT_EQ(onlyRefusal(openDisks({request})), "hidden=64 leaves no sector of its 64");
    request.hidden = {0, 63};
    EXPECT_EQ(openDisks({request}).disks.at(0)->hiddenSectors().byDco, 63);
}

TEST_F(ImageDiskTest, TheBiosServiceReadsBackWhatItWroteToAnImage) {
    const std::string path = folder.image("bios.img", 64 * 512);
    OpenedDisks opened = openDisks({imageRequest(path)});
    ASSERT_EQ(opened.disks.size(), 1u);
    ConventionalMemory memory;
    BiosDiskService service(memory);
    service.addDisk(*opened.disks[0]);
    const FarAddress buffer = memory.allocate(4 * 512);
    const FarAddress packet = memory.allocate(diskAddressPacketBytes);

    // AH selects the direction: 4300h writes and 4200h reads. Both use the one buffer, so its
    // content has to be set before each write.
    const auto transfer = [&](uint16_t ax, uint8_t count, uint8_t first) {
        return extendedTransfer(service, memory, packet, ax, first, count, buffer);
    };
    std::memset(memory.at(buffer), 0x6B, 4 * 512);
    BiosRegisters out = transfer(0x4300, 4, 60);
    ASSERT_EQ(out.flags & carryFlag, 0) << std::hex << out.ax;
    // Cleared so that the bytes left from the write cannot pass for data read back.
    std::memset(memory.at(buffer), 0, 4 * 512);
    out = transfer(0x4200, 4, 59);
    ASSERT_EQ(out.flags & carryFlag, 0) << std::hex << out.ax;
    const uint8_t* data = memory.at(buffer);
    // The read covers sectors 59 to 62, one before the written range: 59 still holds its fill byte
    // 60, and the other three hold 6Bh.
    EXPECT_EQ(data[0], 60);
    EXPECT_TRUE(std::all_of(data + 512, data + 4 * 512, [](uint8_t b) { return b == 0x6B; }));
    // Sector 64 lies beyond the end of the image.
    out = transfer(0x4200, 1, 64);
    EXPECT_NE(out.flags & carryFlag, 0);
}

}  // namespace
