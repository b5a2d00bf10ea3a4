// The Linux disk backend over image files: transfers from aligned and
// unaligned buffers, with and without direct I/O, and the read-ahead.
#include "platform/linux/disks/transfer/linux_disk.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "linux/disks/disk_test_files.h"
#include "linux/disks/service_sweep.h"
#include "platform/linux/disks/disk_opener.h"

namespace {

constexpr uint8_t imageMark = 0x11;
constexpr std::size_t pageBytes = 4096;

struct Layout {
    uint16_t sectorBytes;
    bool direct;              // opened with O_DIRECT
    std::size_t bufferShift;  // bytes after a page boundary where the caller's buffer starts
};

void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.sectorBytes << "-byte sectors, " << (layout.direct ? "direct" : "plain")
         << " I/O, buffer " << layout.bufferShift << " bytes after a page boundary";
}

std::string layoutName(const ::testing::TestParamInfo<Layout>& info) {
    return std::to_string(info.param.sectorBytes) + (info.param.direct ? "Direct" : "Plain") +
           (info.param.bufferShift == 0 ? "Aligned" : "Unaligned");
}

struct FreeBytes {
    void operator()(uint8_t* p) const { std::free(p); }
};

class LinuxDiskTest : public ::testing::TestWithParam<Layout> {
  protected:
    LinuxDiskTest()
        : storage_(static_cast<uint8_t*>(std::aligned_alloc(pageBytes, blockBytes + pageBytes))),
          buffer(storage_.get() + GetParam().bufferShift) {}

    uint16_t sectorBytes() const { return GetParam().sectorBytes; }
    int64_t blockSectors() const { return static_cast<int64_t>(blockBytes / sectorBytes()); }
    int64_t windowSectors() const {
        return static_cast<int64_t>(LinuxDisk::readAheadBytes / sectorBytes());
    }

    // A disk of `sectors` sectors over the image at `path`, as the layout
    // says; fails the test when the image cannot be opened.
    std::unique_ptr<LinuxDisk> openDisk(const std::string& path, int64_t sectors) {
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (GetParam().direct ? O_DIRECT : 0));
        EXPECT_GE(fd, 0) << path;
        if (fd < 0) {
            return nullptr;
        }
        return std::make_unique<LinuxDisk>(fd, sectors, sectorBytes(), BiosMode::extended,
                                           DiskIdentity{});
    }

    // Reads sectors into the caller's buffer; whether they hold `mark`.
    ::testing::AssertionResult reads(LinuxDisk& disk, int64_t first, int64_t count, uint8_t mark) {
        const uint8_t status = disk.readSectors(first, static_cast<uint16_t>(count), buffer);
        if (status != bios_status::ok) {
            return ::testing::AssertionFailure()
                   << "reading " << first << " gave status " << int{status};
        }
        if (const int64_t wrong = firstUnstamped(buffer, first, count, sectorBytes(), mark);
            wrong >= 0) {
            return ::testing::AssertionFailure() << "sector " << wrong << " is not as written";
        }
        return ::testing::AssertionSuccess();
    }

    // Reads `count` sectors from `first` on into the disk's own area, as a
    // run started and finished at once.
    static uint8_t readRun(LinuxDisk& disk, int64_t first, int64_t count, uint8_t*& data) {
        return disk.finishRun(disk.startReadRun({first, static_cast<uint16_t>(count), 1}), data);
    }

    uint8_t write(LinuxDisk& disk, int64_t first, int64_t count, uint8_t mark) {
        stampSectors(buffer, first, count, sectorBytes(), mark);
        return disk.writeSectors(first, static_cast<uint16_t>(count), buffer);
    }

    // Changes the medium behind the disk's back: `bytes` at `offset` of the
    // image, through a descriptor of its own, on stable storage.
    static ::testing::AssertionResult sideDoorWrite(const std::string& path, off_t offset,
                                                    const std::vector<uint8_t>& bytes) {
        const int other = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        const bool written = other >= 0 &&
                             pwrite(other, bytes.data(), bytes.size(), offset) ==
                                 static_cast<ssize_t>(bytes.size()) &&
                             fdatasync(other) == 0;
        if (other >= 0) {
            close(other);
        }
        return written ? ::testing::AssertionSuccess()
                       : ::testing::AssertionFailure() << "no side-door write to " << path;
    }

    ScratchFolder folder;

  private:
    std::unique_ptr<uint8_t, FreeBytes> storage_;

  protected:
    uint8_t* buffer;
};

TEST_P(LinuxDiskTest, EveryReadReturnsWhatTheMediumHoldsAfterAllEarlierWrites) {
    // Three read-ahead windows and a few sectors, so that the last window and
    // the last block end at the disk's end.
    const int64_t sectors = 3 * windowSectors() + 5;
    const int64_t block = blockSectors();
    const std::string path = folder.stampedImage("disk.img", sectors, sectorBytes(), imageMark);
    {
        auto disk = openDisk(path, sectors);
        ASSERT_TRUE(disk);
        for (int64_t first = 0; first < sectors; first += block) {
            ASSERT_TRUE(reads(*disk, first, std::min(block, sectors - first), imageMark));
        }
        // Writes inside the stretch that the read of block 0 reached.
        ASSERT_TRUE(reads(*disk, 0, block, imageMark));
        ASSERT_EQ(write(*disk, block, block, 0x22), bios_status::ok);
        EXPECT_TRUE(reads(*disk, block, block, 0x22));
        EXPECT_TRUE(reads(*disk, 2 * block, block, imageMark));
        ASSERT_EQ(write(*disk, 3 * block, 1, 0x33), bios_status::ok);
        EXPECT_TRUE(reads(*disk, 3 * block, 1, 0x33));
        EXPECT_TRUE(reads(*disk, 3 * block + 1, block - 1, imageMark));
        EXPECT_TRUE(reads(*disk, 0, block, imageMark));
        // The tail block, after a write of the disk's last sector.
        const int64_t tail = sectors / block * block;
        ASSERT_TRUE(reads(*disk, tail, sectors - tail, imageMark));
        ASSERT_EQ(write(*disk, sectors - 1, 1, 0x44), bios_status::ok);
        EXPECT_TRUE(reads(*disk, sectors - 1, 1, 0x44));
        EXPECT_TRUE(reads(*disk, tail, sectors - 1 - tail, imageMark));
        EXPECT_EQ(disk->directIo(), GetParam().direct);
    }
    const std::vector<uint8_t> file = ScratchFolder::readBytes(path);
    ASSERT_EQ(file.size(), static_cast<std::size_t>(sectors) * sectorBytes());
    EXPECT_EQ(
        firstUnstamped(file.data() + block * sectorBytes(), block, block, sectorBytes(), 0x22), -1);
    EXPECT_EQ(firstUnstamped(file.data() + (sectors - 1) * sectorBytes(), sectors - 1, 1,
                             sectorBytes(), 0x44),
              -1);
}

TEST_P(LinuxDiskTest, AResetDropsWhatWasReadAhead) {
    const int64_t sectors = 2 * windowSectors();
    const int64_t block = blockSectors();
    const std::string path = folder.stampedImage("disk.img", sectors, sectorBytes(), imageMark);
    auto disk = openDisk(path, sectors);
    ASSERT_TRUE(disk);
    ASSERT_TRUE(reads(*disk, 0, block, imageMark));

    // The medium changes behind the disk's back, as after a reset the run
    // must not trust anything read before it.
    std::vector<uint8_t> changed(static_cast<std::size_t>(block) * sectorBytes());
    stampSectors(changed.data(), 2 * block, block, sectorBytes(), 0x55);
    const int other = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(pwrite(other, changed.data(), changed.size(), 2 * block * sectorBytes()),
              static_cast<ssize_t>(changed.size()));
    ASSERT_EQ(fdatasync(other), 0);
    close(other);

    ASSERT_EQ(disk->reset(), bios_status::ok);
    EXPECT_TRUE(reads(*disk, 2 * block, block, 0x55));
    EXPECT_TRUE(reads(*disk, block, block, imageMark));
}

TEST_P(LinuxDiskTest, EachSweepReadsTheMediumAgainEvenWhenOneWindowHoldsTheWholeDisk) {
    const int64_t sectors = windowSectors();
    const int64_t block = blockSectors();
    const std::string path = folder.stampedImage("disk.img", sectors, sectorBytes(), imageMark);
    auto disk = openDisk(path, sectors);
    ASSERT_TRUE(disk);
    const auto sweepFindsChange = [&](int64_t changedBlock) {
        for (int64_t first = 0; first < sectors; first += block) {
            const uint8_t status = disk->readSectors(first, static_cast<uint16_t>(block), buffer);
            if (status != bios_status::ok) {
                return false;
            }
            if (first == changedBlock) {
                return firstUnstamped(buffer, first, block, sectorBytes(), imageMark) == first + 1;
            }
        }
        return false;
    };
    ASSERT_FALSE(sweepFindsChange(0));

    // Between two verify sweeps one byte changes on the medium.
    const int64_t changedBlock = 5 * block;
    const uint8_t flipped = static_cast<uint8_t>(~imageMark);
    const int other = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    const off_t offset = (changedBlock + 1) * sectorBytes() + 100;
    ASSERT_EQ(pwrite(other, &flipped, 1, offset), 1);
    ASSERT_EQ(fdatasync(other), 0);
    close(other);
    EXPECT_TRUE(sweepFindsChange(changedBlock));
}

TEST_P(LinuxDiskTest, ABlockReadAfterARunNeverComesFromTheWindowBeforeIt) {
    const int64_t sectors = windowSectors();
    const int64_t block = blockSectors();
    const std::string path = folder.stampedImage("disk.img", sectors, sectorBytes(), imageMark);
    auto disk = openDisk(path, sectors);
    ASSERT_TRUE(disk);
    // Block 0 fills the window with the whole disk; a run reads on from block 1.
    ASSERT_TRUE(reads(*disk, 0, block, imageMark));
    uint8_t* data = nullptr;
    ASSERT_EQ(readRun(*disk, block, block, data), bios_status::ok);

    // The medium changes in block 1, which the next block read continues at.
    const uint8_t flipped = static_cast<uint8_t>(~imageMark);
    const int other = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(pwrite(other, &flipped, 1, block * sectorBytes() + 100), 1);
    ASSERT_EQ(fdatasync(other), 0);
    close(other);
    ASSERT_EQ(disk->readSectors(block, static_cast<uint16_t>(block), buffer), bios_status::ok);
    EXPECT_EQ(firstUnstamped(buffer, block, block, sectorBytes(), imageMark), block);
}

TEST_P(LinuxDiskTest, ABlockReadAfterAWriteRunNeverComesFromAWindowReadWhileItWasInFlight) {
    constexpr int blocks = 4;
    const int64_t sectors = windowSectors();
    const int64_t block = blockSectors();
    const std::string path = folder.stampedImage("disk.img", sectors, sectorBytes(), imageMark);
    auto disk = openDisk(path, sectors);
    ASSERT_TRUE(disk);
    std::unique_ptr<uint8_t, FreeBytes> storage(
        static_cast<uint8_t*>(std::aligned_alloc(pageBytes, blocks * blockBytes + pageBytes)));
    uint8_t* const area = storage.get() + GetParam().bufferShift;
    const uint8_t* sources[blocks];
    for (int i = 0; i < blocks; ++i) {
        sources[i] = area + static_cast<std::size_t>(i) * blockBytes;
    }
    stampSectors(area, block, blocks * block, sectorBytes(), 0x66);
    const RunTicket write =
        disk->startWriteRun({block, static_cast<uint16_t>(block), blocks}, sources);
    // Once the run's requests are done, block 0 fills the window with the
    // whole disk; then block 1 changes on the medium, as when the run's last
    // request lands after that read.
    const DiskInFlight started[] = {{disk.get(), &write}};
    ASSERT_EQ(waitForRun(started), 0);
    ASSERT_TRUE(reads(*disk, 0, block, imageMark));
    std::vector<uint8_t> landed(static_cast<std::size_t>(block) * sectorBytes());
    stampSectors(landed.data(), block, block, sectorBytes(), 0x77);
    ASSERT_TRUE(sideDoorWrite(path, block * sectorBytes(), landed));

    uint8_t* data = nullptr;
    const bool refused = GetParam().direct && GetParam().bufferShift != 0;
    ASSERT_EQ(disk->finishRun(write, data), refused ? bios_status::badCommand : bios_status::ok);
    EXPECT_TRUE(reads(*disk, block, block, 0x77));
}

TEST_P(LinuxDiskTest, AReadErrorFailsOnlyTheBlocksThatHoldTheBadSectors) {
    // The disk claims more sectors than the image holds: reads from the
    // image's end on fail, as bad sectors would, half a window after block 0.
    const int64_t block = blockSectors();
    const int64_t readable = windowSectors() / 2 + block / 2;
    const int64_t sectors = 2 * windowSectors();
    const std::string path = folder.stampedImage("short.img", readable, sectorBytes(), imageMark);
    auto disk = openDisk(path, sectors);
    ASSERT_TRUE(disk);
    const int64_t firstBad = readable / block * block;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        for (int64_t first = 0; first < sectors; first += block) {
            if (first < firstBad) {
                ASSERT_TRUE(reads(*disk, first, block, imageMark));
                continue;
            }
            ASSERT_EQ(disk->readSectors(first, static_cast<uint16_t>(block), buffer),
                      bios_status::sectorNotFound)
                << first;
            // As the block transfer does after every failure.
            disk->reset();
        }
    }
    EXPECT_TRUE(reads(*disk, firstBad - block, block, imageMark));
    EXPECT_TRUE(reads(*disk, firstBad, readable - firstBad, imageMark));
}

TEST_P(LinuxDiskTest, RunsMoveWhatTheirBlocksWouldAndTheReadAheadNeverHidesAWrite) {
    constexpr int blocks = 8;
    const int64_t block = blockSectors();
    const int64_t run = blocks * block;
    // Three runs and a few sectors: the read-ahead of the second run stops
    // at the disk's end.
    const int64_t sectors = 3 * run + 3;
    const std::string path = folder.stampedImage("disk.img", sectors, sectorBytes(), imageMark);
    auto disk = openDisk(path, sectors);
    ASSERT_TRUE(disk);

    // The blocks come from buffers as the caller's layout places them, out
    // of order, as a sweep's buffer sequence has them.
    std::unique_ptr<uint8_t, FreeBytes> storage(
        static_cast<uint8_t*>(std::aligned_alloc(pageBytes, blocks * blockBytes + pageBytes)));
    uint8_t* const area = storage.get() + GetParam().bufferShift;
    const uint8_t* sources[blocks];
    for (int i = 0; i < blocks; ++i) {
        uint8_t* source = area + static_cast<std::size_t>(blocks - 1 - i) * blockBytes;
        stampSectors(source, run + i * block, block, sectorBytes(), 0x66);
        sources[i] = source;
    }
    uint8_t* none = nullptr;
    const uint8_t written = disk->finishRun(
        disk->startWriteRun({run, static_cast<uint16_t>(block), blocks}, sources), none);
    // Direct I/O cannot take a buffer off a page boundary: the run is
    // refused, and the caller moves the blocks one by one.
    const bool refused = GetParam().direct && GetParam().bufferShift != 0;
    EXPECT_EQ(written, refused ? bios_status::badCommand : bios_status::ok);
    const uint8_t expectedMark = refused ? imageMark : 0x66;
    for (int64_t first = run; first < 2 * run; first += block) {
        EXPECT_TRUE(reads(*disk, first, block, expectedMark));
    }

    const auto readsRun = [&](int64_t first, int64_t count,
                              uint8_t mark) -> ::testing::AssertionResult {
        uint8_t* data = nullptr;
        const uint8_t status = readRun(*disk, first, count, data);
        if (status != bios_status::ok) {
            return ::testing::AssertionFailure() << "run at " << first << ": " << int{status};
        }
        if (const int64_t wrong = firstUnstamped(data, first, count, sectorBytes(), mark);
            wrong >= 0) {
            return ::testing::AssertionFailure() << "sector " << wrong << " is not as written";
        }
        return ::testing::AssertionSuccess();
    };
    // The first run reads the second ahead; a write there must show. Until
    // the write is flushed, runs are refused: the blocks read one by one
    // flush first and report a failed flush as theirs.
    EXPECT_TRUE(readsRun(0, run, imageMark));
    ASSERT_EQ(write(*disk, run, block, 0x77), bios_status::ok);
    uint8_t* unflushed = nullptr;
    EXPECT_EQ(readRun(*disk, run, block, unflushed), bios_status::badCommand);
    ASSERT_EQ(disk->flush(), bios_status::ok);
    EXPECT_TRUE(readsRun(run, block, 0x77));
    EXPECT_TRUE(readsRun(run + block, run - block, expectedMark));
    // A run that is not the one read ahead, and the last one.
    EXPECT_TRUE(readsRun(0, block, imageMark));
    EXPECT_TRUE(readsRun(2 * run, run + 3, imageMark));
}

TEST_P(LinuxDiskTest, RunsAfterOneAnotherComeEachFromTheirOwnReadAhead) {
    // Runs as long as an area, as a sweep asks for them, over more of the
    // disk than the areas hold together, then a short last run.
    const auto run = static_cast<int64_t>(LinuxDisk::runAreaBytes / sectorBytes());
    const int64_t runs = LinuxDisk::runAreaCount + 2;
    const int64_t sectors = runs * run + 3;
    const std::string path = folder.stampedImage("disk.img", sectors, sectorBytes(), imageMark);
    auto disk = openDisk(path, sectors);
    ASSERT_TRUE(disk);
    for (int64_t first = 0; first < sectors; first += run) {
        const int64_t count = std::min(run, sectors - first);
        uint8_t* data = nullptr;
        ASSERT_EQ(readRun(*disk, first, count, data), bios_status::ok) << first;
        EXPECT_EQ(firstUnstamped(data, first, count, sectorBytes(), imageMark), -1) << first;
    }
}

TEST_P(LinuxDiskTest, StartedRunsAreInFlightTogetherAndAReadKeepsItsDataUntilTheNextFinish) {
    constexpr int blocks = 8;
    const int64_t block = blockSectors();
    const int64_t run = blocks * block;
    const int64_t sectors = 4 * run;
    const std::string path = folder.stampedImage("disk.img", sectors, sectorBytes(), imageMark);
    auto disk = openDisk(path, sectors);
    ASSERT_TRUE(disk);

    // Runs 0 and 1 written from buffers as the layout places them.
    std::unique_ptr<uint8_t, FreeBytes> storage(
        static_cast<uint8_t*>(std::aligned_alloc(pageBytes, 2 * blocks * blockBytes + pageBytes)));
    uint8_t* const area = storage.get() + GetParam().bufferShift;
    const uint8_t* sources[2][blocks];
    RunTicket writes[2];
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < blocks; ++i) {
            uint8_t* source = area + static_cast<std::size_t>(r * blocks + i) * blockBytes;
            stampSectors(source, r * run + i * block, block, sectorBytes(), 0x66);
            sources[r][i] = source;
        }
        writes[r] =
            disk->startWriteRun({r * run, static_cast<uint16_t>(block), blocks}, sources[r]);
    }
    const bool refused = GetParam().direct && GetParam().bufferShift != 0;
    // Both in flight at once, each with its own requests.
    if (!refused) {
        EXPECT_NE(writes[0].batch, writes[1].batch);
    }
    uint8_t* data = nullptr;
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(disk->finishRun(writes[r], data),
                  refused ? bios_status::badCommand : bios_status::ok)
            << r;
    }
    ASSERT_EQ(disk->flush(), bios_status::ok);
    const uint8_t written = refused ? imageMark : 0x66;

    const auto holds = [&](const uint8_t* landed, int64_t first, uint8_t mark) {
        return firstUnstamped(landed, first, run, sectorBytes(), mark) == -1;
    };
    const RunTicket firstRead = disk->startReadRun({0, static_cast<uint16_t>(block), blocks});
    const RunTicket secondRead = disk->startReadRun({run, static_cast<uint16_t>(block), blocks});
    uint8_t* first = nullptr;
    ASSERT_EQ(disk->finishRun(firstRead, first), bios_status::ok);
    EXPECT_TRUE(holds(first, 0, written));
    // A run that is not the one read ahead needs an area of its own while
    // run 0's data is still in use.
    const RunTicket fourthRead =
        disk->startReadRun({3 * run, static_cast<uint16_t>(block), blocks});
    EXPECT_TRUE(holds(first, 0, written));
    uint8_t* second = nullptr;
    ASSERT_EQ(disk->finishRun(secondRead, second), bios_status::ok);
    EXPECT_TRUE(holds(second, run, written));
    uint8_t* fourth = nullptr;
    ASSERT_EQ(disk->finishRun(fourthRead, fourth), bios_status::ok);
    EXPECT_TRUE(holds(fourth, 3 * run, imageMark));
}

TEST_P(LinuxDiskTest, FlushResetAndReleaseWaitForTheStartedRuns) {
    const int64_t block = blockSectors();
    const int64_t run = 4 * block;
    const int64_t sectors = 3 * run;
    const std::string path = folder.stampedImage("disk.img", sectors, sectorBytes(), imageMark);
    auto disk = openDisk(path, sectors);
    ASSERT_TRUE(disk);
    std::unique_ptr<uint8_t, FreeBytes> storage(
        static_cast<uint8_t*>(std::aligned_alloc(pageBytes, 4 * blockBytes + pageBytes)));
    uint8_t* const source = storage.get() + GetParam().bufferShift;
    const auto startWrite = [&](int64_t first, uint8_t mark) {
        stampSectors(source, first, run, sectorBytes(), mark);
        const uint8_t* sources[4];
        for (int i = 0; i < 4; ++i) {
            sources[i] = source + static_cast<std::size_t>(i) * block * sectorBytes();
        }
        return disk->startWriteRun({first, static_cast<uint16_t>(block), 4}, sources);
    };
    const auto fileHolds = [&](int64_t first, uint8_t mark) {
        const std::vector<uint8_t> file = ScratchFolder::readBytes(path);
        return firstUnstamped(file.data() + first * sectorBytes(), first, run, sectorBytes(),
                              mark) == -1;
    };
    const bool refused = GetParam().direct && GetParam().bufferShift != 0;

    // The run's writes are on the medium once flush() returns.
    const RunTicket flushed = startWrite(0, 0x66);
    ASSERT_EQ(disk->flush(), bios_status::ok);
    EXPECT_TRUE(fileHolds(0, refused ? imageMark : 0x66));
    uint8_t* data = nullptr;
    EXPECT_EQ(disk->finishRun(flushed, data), refused ? bios_status::badCommand : bios_status::ok);

    // A read run in flight keeps its outcome across a reset.
    const RunTicket read = disk->startReadRun({0, static_cast<uint16_t>(block), 4});
    EXPECT_EQ(disk->reset(), bios_status::ok);
    ASSERT_EQ(disk->finishRun(read, data), bios_status::ok);
    EXPECT_EQ(firstUnstamped(data, 0, run, sectorBytes(), refused ? imageMark : 0x66), -1);

    // Release waits for what is in flight and forgets it: its ticket is
    // answered as every call after the release is.
    const RunTicket released = startWrite(run, 0x67);
    EXPECT_EQ(disk->release(), bios_status::ok);
    EXPECT_EQ(disk->finishRun(released, data), bios_status::driveNotReady);
    EXPECT_TRUE(fileHolds(run, refused ? imageMark : 0x67));
}

INSTANTIATE_TEST_SUITE_P(Layouts, LinuxDiskTest,
                         ::testing::Values(Layout{512, true, 0}, Layout{512, true, 3},
                                           Layout{512, false, 0}, Layout{512, false, 3},
                                           Layout{4096, true, 0}, Layout{4096, true, 512},
                                           Layout{4096, false, 0}, Layout{4096, false, 512}),
                         layoutName);

TEST(LinuxDiskWaitTest, WaitingOnSeveralDisksFindsEachOnceItsRunIsDone) {
    ScratchFolder folder;
    constexpr int64_t block = blockBytes / 512;
    constexpr int16_t blocks = 100;
    constexpr int64_t sectors = 2 * blocks * block;
    std::unique_ptr<LinuxDisk> disks[2];
    for (int d = 0; d < 2; ++d) {
        const std::string path =
            folder.stampedImage("disk" + std::to_string(d) + ".img", sectors, 512, imageMark);
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_DIRECT);
        ASSERT_GE(fd, 0);
        disks[d] =
            std::make_unique<LinuxDisk>(fd, sectors, 512, BiosMode::extended, DiskIdentity{});
    }
    RunTicket tickets[2];
    DiskInFlight all[2];
    for (int d = 0; d < 2; ++d) {
        tickets[d] = disks[d]->startReadRun({blocks * block, static_cast<uint16_t>(block), blocks});
        all[d] = {disks[d].get(), &tickets[d]};
    }
    bool finished[2] = {};
    int last = -1;
    for (int k = 0; k < 2; ++k) {
        last = waitForRun(all, last);
        ASSERT_GE(last, 0);
        EXPECT_TRUE(all[last].disk->runFinishable(tickets[last]));
        uint8_t* data = nullptr;
        ASSERT_EQ(all[last].disk->finishRun(tickets[last], data), bios_status::ok);
        EXPECT_EQ(firstUnstamped(data, blocks * block, blocks * block, 512, imageMark), -1);
        finished[last] = true;
        all[last].oldest = nullptr;
    }
    EXPECT_TRUE(finished[0] && finished[1]);
    EXPECT_EQ(waitForRun(all), -1);
}

DiskRequest imageRequest(const std::string& path) {
    DiskRequest request;
    request.path = path;
    return request;
}

TEST(LinuxDiskFaultsTest, FaultsLaidOverTheDiskStayWithTheirBlocksOnEverySweep) {
    ScratchFolder folder;
    constexpr int64_t block = blockBytes / 512;
    constexpr int64_t sectors = 16 * block;
    DiskRequest request = imageRequest(folder.stampedImage("faulty.img", sectors, 512, imageMark));
    request.faults.failRead = {{2 * block + 5, 2 * block + 5}};
    request.faults.corrupt = {{4 * block + 1, 4 * block + 1}};
    OpenedDisks opened = openDisks({request});
    ASSERT_EQ(opened.disks.size(), 1u);
    DiskBackend& disk = *opened.disks[0];
    std::vector<uint8_t> data(blockBytes);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        for (int64_t first = 0; first < sectors; first += block) {
            const uint8_t status = disk.readSectors(first, block, data.data());
            if (first == 2 * block) {
                EXPECT_EQ(status, bios_status::uncorrectableRead);
                disk.reset();
                continue;
            }
            ASSERT_EQ(status, bios_status::ok) << first;
            const int64_t wrong = firstUnstamped(data.data(), first, block, 512, imageMark);
            EXPECT_EQ(wrong, first == 4 * block ? 4 * block + 1 : -1) << first;
            if (first == 4 * block) {
                EXPECT_EQ(
                    firstUnstamped(data.data() + 2 * 512, first + 2, block - 2, 512, imageMark),
                    -1);
            }
        }
    }
}

TEST(LinuxDiskServiceTest, TheBiosServiceReadsBackAWholeImageItWrote) {
    ScratchFolder folder;
    for (const uint16_t sectorBytes : {uint16_t{512}, uint16_t{4096}}) {
        for (const uint16_t bufferShift : {uint16_t{0}, uint16_t{1}}) {
            SCOPED_TRACE(std::to_string(sectorBytes) + " shift " + std::to_string(bufferShift));
            DiskRequest request = imageRequest(folder.stampedImage(
                "bios" + std::to_string(sectorBytes) + ".img",
                static_cast<int64_t>((3 << 20) / sectorBytes + 3), sectorBytes, imageMark));
            request.sectorSize = sectorBytes;
            request.sectorSizeGiven = true;
            OpenedDisks opened = openDisks({request});
            ASSERT_EQ(opened.disks.size(), 1u);
            EXPECT_TRUE(serviceReadsBackWhatItWrote(*opened.disks[0], bufferShift,
                                                    static_cast<uint8_t>(0x60 + bufferShift)));
        }
    }
}

// An image disk whose sector 7 was just written with `mark`.
class LinuxDiskFlushTest : public ::testing::Test {
  protected:
    void SetUp() override {
        opened = openDisks({imageRequest(path)});
        ASSERT_EQ(opened.disks.size(), 1u);
        ASSERT_EQ(disk().writeSectors(writtenSector, 1, data.data()), bios_status::ok);
    }
    DiskBackend& disk() { return *opened.disks[0]; }

    static constexpr int64_t writtenSector = 7;
    static constexpr uint8_t mark = 0x3C;
    ScratchFolder folder;
    const std::string path = folder.stampedImage("flush.img", 64, 512, imageMark);
    std::vector<uint8_t> data = std::vector<uint8_t>(512, mark);
    OpenedDisks opened;
};

TEST_F(LinuxDiskFlushTest, FlushingAndReleasingReportWhetherTheWritesReachedTheMedium) {
    EXPECT_EQ(disk().flush(), bios_status::ok);
    EXPECT_EQ(ScratchFolder::readBytes(path)[writtenSector * 512 + 100], mark);

    // A descriptor that cannot be synced stands for a medium that lost writes.
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    LinuxDisk unsyncable(pipeEnds[1], 64, 512, BiosMode::extended, DiskIdentity{});
    EXPECT_EQ(unsyncable.flush(), bios_status::writeFault);
    EXPECT_NE(unsyncable.writeSectors(0, 1, data.data()), bios_status::ok);
    EXPECT_EQ(unsyncable.release(), bios_status::writeFault);
    close(pipeEnds[0]);
}

TEST_F(LinuxDiskFlushTest, AReleasedDiskGivesUpItsClaimAndTakesNoMoreCalls) {
    EXPECT_TRUE(openDisks({imageRequest(path)}).disks.empty());
    EXPECT_EQ(disk().release(), bios_status::ok);
    EXPECT_EQ(openDisks({imageRequest(path)}).disks.size(), 1u);
    EXPECT_EQ(disk().readSectors(0, 1, data.data()), bios_status::driveNotReady);
    EXPECT_EQ(disk().writeSectors(0, 1, data.data()), bios_status::driveNotReady);
    EXPECT_EQ(disk().reset(), bios_status::driveNotReady);
    EXPECT_EQ(disk().flush(), bios_status::driveNotReady);
    EXPECT_EQ(disk().release(), bios_status::ok);
    const std::vector<uint8_t> file = ScratchFolder::readBytes(path);
    EXPECT_EQ(file[writtenSector * 512 + 100], mark);
    // Sector 0 holds its number and the image's mark: no write reached it.
    EXPECT_EQ(file[0], 0);
    EXPECT_EQ(file[100], imageMark);
}

// The runs' ring holds the file while the disk runs and gives it up with
// the release, so that the claim goes then as it does without runs.
TEST_F(LinuxDiskFlushTest, ADiskReleasedAfterItsRunsGivesUpItsClaimToo) {
    std::unique_ptr<uint8_t, FreeBytes> block(
        static_cast<uint8_t*>(std::aligned_alloc(pageBytes, 8 * 512)));
    std::fill_n(block.get(), 8 * 512, mark);
    const uint8_t* sources[] = {block.get(), block.get()};
    uint8_t* landed = nullptr;
    ASSERT_EQ(disk().finishRun(disk().startWriteRun({8, 8, 2}, sources), landed), bios_status::ok);
    ASSERT_EQ(disk().flush(), bios_status::ok);
    ASSERT_EQ(disk().finishRun(disk().startReadRun({8, 8, 2}), landed), bios_status::ok);
    EXPECT_EQ(landed[8 * 512 + 100], mark);
    EXPECT_TRUE(openDisks({imageRequest(path)}).disks.empty());
    EXPECT_EQ(disk().release(), bios_status::ok);
    EXPECT_EQ(openDisks({imageRequest(path)}).disks.size(), 1u);
}

}  // namespace
