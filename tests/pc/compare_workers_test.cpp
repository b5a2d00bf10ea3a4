// Read runs compared on the disk service's workers: the same results as on
// the caller's thread, each drive's in the order its runs started, a run's
// data taken from its disk as it lands, and nothing left with the workers
// once a drive is released.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "pc/run_taking_disk.h"
#include "platform/pc/bios_disk_service.h"
#include "platform/pc/compare_workers.h"
#include "platform/pc/faulty_disk.h"
#include "platform/sim/sim_disk.h"

namespace {

constexpr uint16_t blockSectors = 32;
constexpr int16_t runBlocks = 4;
constexpr int64_t runSectors = int64_t{blockSectors} * runBlocks;
constexpr int runsPerDisk = 6;
constexpr int64_t diskSectors = runSectors * runsPerDisk;
constexpr uint8_t expected = 0xA5;

// A disk whose started runs can be waited for as a Linux disk's: its
// completions descriptor is always readable, and every run finishable.
// It counts the runs taken from it.
class LandingDisk final : public ForwardingDisk {
  public:
    explicit LandingDisk(DiskBackend& inner)
        : ForwardingDisk(inner), ready_(eventfd(1, EFD_CLOEXEC)) {}
    ~LandingDisk() override { close(ready_); }
    LandingDisk(const LandingDisk&) = delete;
    LandingDisk& operator=(const LandingDisk&) = delete;

    uint8_t finishRun(const RunTicket& ticket, uint8_t*& data) override {
        ++finished_;
        return DiskBackend::finishRun(ticket, data);
    }
    int runCompletions() const override { return ready_; }
    int finished() const { return finished_; }

  private:
    int ready_;
    int finished_ = 0;
};

// Disk d holds `expected` throughout but for block b of run r wherever
// (d + r + b) % 5 == 0; a faulty layer over the third fails one of its
// reads and alters a block of another.
struct Drives {
    static constexpr int count = 3;
    explicit Drives(int workers) : service(memory) {
        DiskFaults faults;
        faults.failRead = {{2 * runSectors + 1, 2 * runSectors + 1}};
        faults.corrupt = {{4 * runSectors + 3 * blockSectors, 4 * runSectors + 3 * blockSectors}};
        for (int d = 0; d < count; ++d) {
            sims.emplace_back(std::make_unique<SimDisk>(diskSectors));
            SimDisk& sim = *sims.back();
            sim.fill(0, diskSectors, expected);
            for (int r = 0; r < runsPerDisk; ++r) {
                for (int b = 0; b < runBlocks; ++b) {
                    if ((d + r + b) % 5 == 0) {
                        sim.fill(r * runSectors + b * blockSectors, 1, 0x00);
                    }
                }
            }
            runs.emplace_back(std::make_unique<RunTakingDisk>(sim));
            DiskBackend* top = runs.back().get();
            if (d == 2) {
                faulty = std::make_unique<FaultyDisk>(*top, faults);
                top = faulty.get();
            }
            landing.emplace_back(std::make_unique<LandingDisk>(*top));
            service.addDisk(*landing.back());
        }
        buffer = memory.allocate(static_cast<uint16_t>(blockBytes));
        std::memset(memory.at(buffer), expected, blockBytes);
        service.compareOnWorkers(workers);
    }

    bool startRead(uint8_t drive, int r) {
        BlockRun run;
        run.driveNumber = drive;
        run.firstSector = r * runSectors;
        run.blockSectors = blockSectors;
        run.blockCount = runBlocks;
        for (FarAddress& b : run.blockBuffers) {
            b = buffer;
        }
        return service.start(run);
    }

    // Every run of every disk read, two of a drive in flight, the drives
    // awaited as a phase awaits them: what each run came back with, by drive.
    std::map<int, std::vector<std::pair<bool, std::vector<int>>>> readAll() {
        std::map<int, std::vector<std::pair<bool, std::vector<int>>>> results;
        int next[count] = {};
        for (int d = 0; d < count; ++d) {
            for (; next[d] < 2; ++next[d]) {
                EXPECT_TRUE(startRead(static_cast<uint8_t>(0x80 + d), next[d]));
            }
        }
        while (const uint8_t drive = service.await()) {
            const RunResult result = service.finish(drive);
            std::vector<int> differing;
            for (int16_t b = 0; b < maxRunBlocks; ++b) {
                if (result.differing.has(b)) {
                    differing.push_back(b);
                }
            }
            results[drive].emplace_back(result.moved, differing);
            int& n = next[drive - 0x80];
            if (n < runsPerDisk) {
                EXPECT_TRUE(startRead(drive, n++));
            }
        }
        return results;
    }

    ConventionalMemory memory;
    std::vector<std::unique_ptr<SimDisk>> sims;
    std::vector<std::unique_ptr<RunTakingDisk>> runs;
    std::unique_ptr<FaultyDisk> faulty;
    std::vector<std::unique_ptr<LandingDisk>> landing;
    BiosDiskService service;
    FarAddress buffer;
};

TEST(CompareWorkers, GiveEachDriveTheResultsOfTheCallersThreadInTheOrderItsRunsStarted) {
    Drives callers(1);
    const auto expectedResults = callers.readAll();
    // The failed read, the altered block and the differing ones.
    ASSERT_EQ(expectedResults.at(0x82).size(), static_cast<std::size_t>(runsPerDisk));
    EXPECT_FALSE(expectedResults.at(0x82)[2].first);
    EXPECT_EQ(expectedResults.at(0x82)[4].second, (std::vector<int>{3}));
    EXPECT_EQ(expectedResults.at(0x80)[0].second, (std::vector<int>{0}));
    for (int workers : {2, 3, 16}) {
        Drives drives(workers);
        EXPECT_EQ(drives.readAll(), expectedResults) << workers << " workers";
    }
}

TEST(CompareWorkers, TakeEveryDrivesLandedRunBeforeTheCallerFinishesOne) {
    Drives drives(4);
    for (int d = 0; d < Drives::count; ++d) {
        ASSERT_TRUE(drives.startRead(static_cast<uint8_t>(0x80 + d), 0));
    }
    const uint8_t first = drives.service.await();
    ASSERT_NE(first, 0);
    for (int d = 0; d < Drives::count; ++d) {
        EXPECT_EQ(drives.landing[static_cast<std::size_t>(d)]->finished(), 1) << "drive " << d;
    }
    EXPECT_TRUE(drives.service.finish(first).moved);
    // A drive released while its run is compared waits for the comparison;
    // its run is forgotten.
    const uint8_t other = first == 0x80 ? 0x81 : 0x80;
    drives.service.release(other);
    EXPECT_EQ(drives.service.runsInFlight(other), 0);
    EXPECT_FALSE(drives.service.finish(other).moved);
    // Without await() the caller's finish() takes the run and compares it.
    ASSERT_TRUE(drives.startRead(first, 1));
    const RunResult direct = drives.service.finish(first);
    EXPECT_TRUE(direct.moved);
    // The service ends with the third drive's comparison still posted.
}

TEST(CompareWorkers, CompareWhatIsPostedAndSayWhenThroughTheirDescriptor) {
    constexpr uint32_t bytes = 4096;
    std::vector<uint8_t> data(bytes * 3, 7);
    data[bytes + 5] = 8;
    const std::vector<uint8_t> same(bytes, 7);
    const uint8_t* buffers[] = {same.data(), same.data(), same.data()};
    CompareWorkers workers(2);
    EXPECT_EQ(workers.threads(), 2);
    ASSERT_GE(workers.completions(), 0);
    std::vector<CompareWorkers::Comparison> comparisons(8);
    for (CompareWorkers::Comparison& c : comparisons) {
        c.data = data.data();
        c.buffers = buffers;
        c.blockCount = 3;
        c.bytesPerBlock = bytes;
        workers.post(c);
    }
    for (CompareWorkers::Comparison& c : comparisons) {
        workers.wait(c);
        EXPECT_TRUE(workers.done(c));
        EXPECT_TRUE(c.result.moved);
        EXPECT_FALSE(c.result.differing.has(0));
        EXPECT_TRUE(c.result.differing.has(1));
        EXPECT_FALSE(c.result.differing.has(2));
    }
    pollfd ready{workers.completions(), POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 0), 1);
    workers.takeCompletions();
    EXPECT_EQ(poll(&ready, 1, 0), 0);
}

}  // namespace
