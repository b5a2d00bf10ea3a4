// Runs started and finished apart: the defaults of a disk without a faster
// way, the fault layer's rules in that form, and waiting on several disks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pc/run_taking_disk.h"
#include "platform/pc/disk_backend.h"
#include "platform/pc/faulty_disk.h"
#include "platform/sim/sim_disk.h"

namespace {

// Calls the start and finish halves of a run directly on the disk layers, with no disk service
// above them. A start returns a RunTicket, and finishRun() turns the ticket into a status and, for
// a read, a pointer to the data. The tests cover a RunTakingDisk alone, a FaultyDisk over one, and
// waitForRun() choosing among three disks. They tell what happened by fill bytes on the SimDisk
// beneath and by its record of accesses.
constexpr uint16_t blockSectors = 4;
constexpr std::size_t sectorBytes = 512;
constexpr int16_t blocks = 3;
// A run is 12 sectors, or 6144 bytes; the sector numbers of the faults below are chosen against
// this length.
constexpr int64_t runSectors = blockSectors * blocks;
constexpr std::size_t runBytes = runSectors * sectorBytes;
// The two marks must differ, or a sector left alone could not be told from one written.
constexpr uint8_t diskMark = 0x33;
constexpr uint8_t writtenMark = 0x77;

DiskRun runAt(int64_t first) {
    return {first, blockSectors, blocks};
}

// The block buffers of a run whose every byte is `mark`.
struct RunSources {
    // The pointers lead into the storage of bytes, 2048 apart, so that vector must not be resized,
    // and a copy of this struct would still point into the original.
    explicit RunSources(uint8_t mark) : bytes(runBytes, mark) {
        for (int16_t i = 0; i < blocks; ++i) {
            pointers.push_back(bytes.data() + std::size_t{blockSectors} * sectorBytes * i);
        }
    }
    std::vector<uint8_t> bytes;
    std::vector<const uint8_t*> pointers;
};

// The default halves are observed through the disk beneath: the write is checked before it is
// finished, and the read is placed in time by counting accesses.
TEST(StartedRuns, WithoutAFasterWayAWriteGoesAsItStartsAndAReadAsItFinishes) {
    SimDisk disk(64);
    disk.fill(0, 64, diskMark);
    RunTakingDisk runs(disk);
    const RunSources sources(writtenMark);
    const RunTicket write = runs.startWriteRun(runAt(0), sources.pointers.data());
    EXPECT_TRUE(disk.holdsOnly(writtenMark, 0, runSectors));
    const RunTicket read = runs.startReadRun(runAt(0));
    // Counted after both starts, so whatever is added later comes from finishing.
    const std::size_t accesses = disk.accesses().size();
    // The write's status is in its ticket; the read is still to come.
    EXPECT_TRUE(write.write);
    EXPECT_EQ(write.status, bios_status::ok);
    EXPECT_FALSE(read.write);
    EXPECT_TRUE(runs.runFinishable(write));
    // No descriptor exists to poll here, which is what -1 stands for.
    EXPECT_EQ(runs.runCompletions(), -1);

    uint8_t* data = nullptr;
    EXPECT_EQ(runs.finishRun(write, data), bios_status::ok);
    EXPECT_EQ(disk.accesses().size(), accesses);
    ASSERT_EQ(runs.finishRun(read, data), bios_status::ok);
    // One access for each of the three blocks, as RunTakingDisk splits a run; this shows that the
    // start had not read them yet.
    EXPECT_EQ(disk.accesses().size(), accesses + blocks);
    EXPECT_EQ(std::vector<uint8_t>(data, data + runBytes), sources.bytes);
    // One write and one read. The single blocks they are split into go straight to the base class
    // and are not counted.
    EXPECT_EQ(runs.runs(), 2);
}

// Two runs started before either finishes, the one that meets a fault first
// or second: each comes out with its own outcome, in the order started.
class FaultyStartedRuns : public ::testing::TestWithParam<bool> {
  protected:
    // The disk is filled beneath the fault layer, so the setup meets no fault. The function
    // faults() is static and can be called while the members are still being built.
    FaultyStartedRuns() : runs(disk), faulty(runs, faults()) { disk.fill(0, 64, diskMark); }
    static DiskFaults faults() {
        DiskFaults result;
        // Ranges include both ends. Sector 1 lies in the write run 0 to 11, sector 50 in the read
        // run 46 to 57, and sectors 5 and 6 in the read run 4 to 15.
        result.failWrite = {{1, 1}};
        result.failRead = {{50, 50}};
        result.corrupt = {{5, 6}};
        return result;
    }
    bool faultFirst() const { return GetParam(); }

    SimDisk disk{64};
    RunTakingDisk runs;
    FaultyDisk faulty;
};

// Writes go first, then reads, each as a pair whose order the parameter sets. The good write
// covers sectors 24 to 35 and the failed one leaves nothing behind, so both read runs still find
// the original mark.
TEST_P(FaultyStartedRuns, FinishInTheOrderStartedEachWithItsOwnOutcome) {
    const RunSources sources(writtenMark);
    const int64_t failingWrite = 0;
    const int64_t goodWrite = 2 * runSectors;
    const int64_t writes[] = {faultFirst() ? failingWrite : goodWrite,
                              faultFirst() ? goodWrite : failingWrite};
    std::vector<RunTicket> tickets;
    for (const int64_t first : writes) {
        tickets.push_back(faulty.startWriteRun(runAt(first), sources.pointers.data()));
    }
    // The fault answers at the start; the other run is the disk beneath's.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(tickets[i].status,
                  writes[i] == failingWrite ? bios_status::writeFault : bios_status::ok);
    }
    uint8_t* data = nullptr;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(faulty.finishRun(tickets[i], data),
                  writes[i] == failingWrite ? bios_status::writeFault : bios_status::ok)
            << writes[i];
    }
    // The whole run is untouched, not just the block with the faulty sector.
    EXPECT_TRUE(disk.holdsOnly(diskMark, failingWrite, runSectors));
    EXPECT_TRUE(disk.holdsOnly(writtenMark, goodWrite, runSectors));

    // Starting at 46 puts sector 50 first in the second block, so the fault is met after a block
    // without one.
    const int64_t failingRead = 50 - blockSectors;
    const int64_t corruptRead = blockSectors;
    const int64_t reads[] = {faultFirst() ? failingRead : corruptRead,
                             faultFirst() ? corruptRead : failingRead};
    tickets.clear();
    for (const int64_t first : reads) {
        tickets.push_back(faulty.startReadRun(runAt(first)));
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const int64_t first = reads[i];
        SCOPED_TRACE(first);
        if (first == failingRead) {
            // A failed read promises no data, so the pointer is not looked at.
            EXPECT_EQ(faulty.finishRun(tickets[i], data), bios_status::uncorrectableRead);
            continue;
        }
        ASSERT_EQ(faulty.finishRun(tickets[i], data), bios_status::ok);
        for (int64_t k = 0; k < runSectors; ++k) {
            const int64_t sector = first + k;
            const uint8_t* begin = data + k * sectorBytes;
            // A sector is either whole, with 512 marks, or altered in every byte, with none; a
            // partly changed sector fails the test.
            EXPECT_EQ(std::count(begin, begin + sectorBytes, diskMark),
                      sector == 5 || sector == 6 ? 0 : 512)
                << "sector " << sector;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, FaultyStartedRuns, ::testing::Bool(), [](const auto& param) {
    return param.param ? "FaultFirst" : "FaultSecond";
});

TEST(StartedRuns, AreWaitedForDiskAfterDiskAndNotAtAllWhereNoneIsStarted) {
    SimDisk disks[3] = {SimDisk(64), SimDisk(64), SimDisk(64)};
    RunTakingDisk runs[3] = {RunTakingDisk(disks[0]), RunTakingDisk(disks[1]),
                             RunTakingDisk(disks[2])};
    // A disk with no oldest ticket has nothing in flight and is passed over by the wait.
    DiskInFlight all[] = {{&runs[0]}, {&runs[1]}, {&runs[2]}};
    EXPECT_EQ(waitForRun(all), -1);
    EXPECT_EQ(waitForRun({}), -1);
    const RunTicket first = runs[0].startReadRun(runAt(0));
    const RunTicket third = runs[2].startReadRun(runAt(0));
    // Only the address is kept, so the ticket must outlive its entry here, and the entry is
    // cleared once the run is finished.
    all[0].oldest = &first;
    all[2].oldest = &third;
    EXPECT_EQ(waitForRun(all), 0);
    // The second argument is the disk served last: the search begins after it and wraps round.
    // After disk 0 it passes the idle disk 1 and finds 2; after 2 it comes back to 0.
    EXPECT_EQ(waitForRun(all, 0), 2);
    EXPECT_EQ(waitForRun(all, 2), 0);
    uint8_t* data = nullptr;
    ASSERT_EQ(runs[0].finishRun(first, data), bios_status::ok);
    all[0].oldest = nullptr;
    EXPECT_EQ(waitForRun(all), 2);
    ASSERT_EQ(runs[2].finishRun(third, data), bios_status::ok);
    all[2].oldest = nullptr;
    EXPECT_EQ(waitForRun(all, 1), -1);
}

}  // namespace
