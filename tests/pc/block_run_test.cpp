// The batched transfer of the emulated PC's disk service: which runs it
// takes, what they write, and which blocks of what they read differ.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "pc/run_taking_disk.h"
#include "platform/pc/bios_disk_service.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"

namespace {

// Drives BiosDiskService over a simulated disk with runs of 16 KB blocks and checks what lands on
// the disk and which blocks a read reports as differing. BlockRunTest puts a RunTakingDisk between
// the service and a SimDisk, so a test can see both the runs handed down and the sectors written.
// Its two tests go through the same table of RunCases, once through moved() and once with start()
// and finish() apart. The tests rest on one pattern: block i is written from buffer (i + 2) % 3,
// so neighbouring blocks hold different bytes. The plain tests at the end cover two drives sharing
// one service and the runner of SimPlatform.
constexpr uint16_t blockSectors = 32;
// Runs are counted in sectors but buffers are allocated and filled in blockBytes; 32 * 512 = 16384
// keeps the two in step.
static_assert(blockSectors * 512 == blockBytes);
// Ten blocks, 320 sectors: small enough for a three-block run to be placed exactly at the end or
// one block past it.
constexpr int64_t diskSectors = 10 * blockSectors;

// The defaults describe a run that is taken, so a case sets only what it is about. The cases use
// designated initialisers, which must follow the order of these fields.
struct RunCase {
    std::string name;
    BiosMode mode = BiosMode::extended;
    uint8_t drive = 0x80;
    int64_t firstSector = 0;
    int16_t blockCount = 3;
    // The second block's buffer starts this far into its segment.
    uint16_t secondOffset = 0;
    // The runs the service keeps in flight; 0: it takes none.
    int16_t maxInFlight = maxRunsInFlight;
    bool released = false;
    // Whether start() must accept the write run. A case that is taken must leave maxInFlight at
    // two or more, because the second test keeps two reads in flight.
    bool taken = true;
    // Of a run the write is refused: reads compare with the caller's buffers
    // as the far-memory comparison does, whatever their segments.
    bool readTaken = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const RunCase& run, std::ostream* out) {
    *out << run.name;
}

class BlockRunTest : public ::testing::TestWithParam<RunCase> {
  protected:
    // Members are built in the order they are declared, not as listed here: memory and disk must
    // stay above the members that are handed references to them.
    BlockRunTest() : disk(diskSectors, 512, GetParam().mode), runs(disk), service(memory) {
        service.addDisk(runs);
        service.setMaxInFlight(GetParam().maxInFlight);
        // Releasing comes after addDisk(), so the drive was known to the service before it was
        // given up, unlike the unknown drive 0x81.
        if (GetParam().released) {
            service.release(0x80);
        }
        // Each buffer gets its own fill, 0xA0, 0xA1 or 0xA2, so a byte on the disk tells which
        // buffer it came from.
        for (int i = 0; i < 3; ++i) {
            buffers[i] = memory.allocate(static_cast<uint16_t>(blockBytes));
            std::memset(memory.at(buffers[i]), 0xA0 + i, blockBytes);
        }
        // Only its segment is used, to give the second block an offset high in a segment.
        buffers[3] = memory.allocate(0xFFF0);
    }

    // Builds the run of the current case. The same buffers serve both directions: a write takes
    // its data from them, a read is compared with them.
    BlockRun run(TransferDirection direction = TransferDirection::write) {
        const RunCase& c = GetParam();
        BlockRun result;
        result.direction = direction;
        result.driveNumber = c.drive;
        result.firstSector = c.firstSector;
        result.blockSectors = blockSectors;
        result.blockCount = c.blockCount;
        // Blocks from buffers 2, 0, 1, 2, 0, ...; the second may be moved.
        for (int16_t i = 0; i < maxRunBlocks; ++i) {
            result.blockBuffers[i] = buffers[(i + 2) % 3];
        }
        if (c.secondOffset != 0) {
            result.blockBuffers[1] = {buffers[3].segment, c.secondOffset};
            // Block 1 would come from buffer (1 + 2) % 3 = 0, filled with 0xA0. The moved buffer
            // gets the same fill, so the expectations hold for moved and unmoved cases alike.
            std::memset(memory.at(result.blockBuffers[1]), 0xA0, blockBytes);
        }
        return result;
    }

    // The run started and finished at once; not moved where it is refused.
    RunResult moved(const BlockRun& blocks) {
        return service.start(blocks) ? service.finish(blocks.driveNumber) : RunResult{};
    }

    ConventionalMemory memory;
    SimDisk disk;
    RunTakingDisk runs;
    BiosDiskService service;
    FarAddress buffers[4];
};

// A refused write must leave no trace; a taken one is checked on the disk first and then through
// reads compared with right and wrong buffers.
TEST_P(BlockRunTest, TakesOnlyRunsThatTheExtendedFunctionsWouldTakeBlockByBlock) {
    const RunCase& c = GetParam();
    const RunResult written = moved(run());
    EXPECT_EQ(written.moved, c.taken);
    if (!c.taken) {
        // These checks come before the read below, which may be taken and would then raise the
        // count of runs.
        EXPECT_EQ(runs.runs(), 0);
        EXPECT_TRUE(disk.holdsOnly(0));
        EXPECT_EQ(moved(run(TransferDirection::read)).moved, c.readTaken);
        return;
    }
    for (int16_t i = 0; i < c.blockCount; ++i) {
        // Block 0 holds 0xA2, block 1 0xA0, block 2 0xA1, and so on round.
        EXPECT_TRUE(disk.holdsOnly(static_cast<uint8_t>(0xA0 + (i + 2) % 3),
                                   c.firstSector + i * blockSectors, blockSectors))
            << "block " << i;
    }
    // For the run that reaches the disk's end this range is empty: 224 + 96 = 320 leaves no
    // sectors.
    EXPECT_TRUE(disk.holdsOnly(0, c.firstSector + c.blockCount * blockSectors,
                               diskSectors - c.firstSector - c.blockCount * blockSectors));
    // A write run compares nothing.
    for (int16_t i = 0; i < maxRunBlocks; ++i) {
        EXPECT_FALSE(written.differing.has(i)) << "block " << i;
    }

    // Block i reads back as buffer (i + 2) % 3, and as no other; blocks past
    // the run are never named.
    for (int b = 0; b < 3; ++b) {
        BlockRun against = run(TransferDirection::read);
        // Every block is compared with the one buffer b. With b = 0 only blocks 1, 4, 7 and so on
        // match; the others within the run must be named.
        for (FarAddress& buffer : against.blockBuffers) {
            buffer = buffers[b];
        }
        const RunResult read = moved(against);
        ASSERT_TRUE(read.moved) << "buffer " << b;
        for (int16_t i = 0; i < maxRunBlocks; ++i) {
            EXPECT_EQ(read.differing.has(i), i < c.blockCount && b != (i + 2) % 3)
                << "block " << i << ", buffer " << b;
        }
    }
    // Now each block meets its own buffer, including the moved one, which the loop above replaced.
    const RunResult same = moved(run(TransferDirection::read));
    ASSERT_TRUE(same.moved);
    for (int16_t i = 0; i < c.blockCount; ++i) {
        EXPECT_FALSE(same.differing.has(i)) << "block " << i;
    }
}

// Started and finished apart, the service takes the same runs and they move
// and compare the same.
TEST_P(BlockRunTest, StartedRunsAreTakenMovedAndComparedAsRunsMovedAtOnce) {
    const RunCase& c = GetParam();
    // The BlockRun is a temporary, gone before finish(), so the service must not need it after
    // start().
    ASSERT_EQ(service.start(run()), c.taken);
    if (!c.taken) {
        EXPECT_EQ(service.runsInFlight(0x80), 0);
        EXPECT_TRUE(disk.holdsOnly(0));
        const bool read = service.start(run(TransferDirection::read));
        EXPECT_EQ(read, c.readTaken);
        if (read) {
            EXPECT_TRUE(service.finish(0x80).moved);
        }
        return;
    }
    EXPECT_EQ(service.runsInFlight(0x80), 1);
    EXPECT_TRUE(service.finish(0x80).moved);
    EXPECT_EQ(service.runsInFlight(0x80), 0);
    for (int16_t i = 0; i < c.blockCount; ++i) {
        EXPECT_TRUE(disk.holdsOnly(static_cast<uint8_t>(0xA0 + (i + 2) % 3),
                                   c.firstSector + i * blockSectors, blockSectors))
            << "block " << i;
    }
    // Two reads in flight at once, each compared with its own buffers.
    for (int b = 0; b < 3; b += 2) {
        BlockRun against = run(TransferDirection::read);
        for (FarAddress& buffer : against.blockBuffers) {
            buffer = buffers[b];
        }
        ASSERT_TRUE(service.start(against));
    }
    EXPECT_EQ(service.runsInFlight(0x80), 2);
    for (int b = 0; b < 3; b += 2) {
        // Finishing names just the drive, so the results must come in the order of the starts, b =
        // 0 and then b = 2.
        const RunResult read = service.finish(0x80);
        ASSERT_TRUE(read.moved) << "buffer " << b;
        for (int16_t i = 0; i < maxRunBlocks; ++i) {
            EXPECT_EQ(read.differing.has(i), i < c.blockCount && b != (i + 2) % 3)
                << "block " << i << ", buffer " << b;
        }
    }
}

TEST(StartedRuns, AtMostTwoOfADriveAndTheDrivesTakeTurnsAtComingDone) {
    ConventionalMemory memory;
    SimDisk first(diskSectors);
    SimDisk second(diskSectors);
    RunTakingDisk firstRuns(first);
    RunTakingDisk secondRuns(second);
    BiosDiskService service(memory);
    service.addDisk(firstRuns);
    service.addDisk(secondRuns);
    BlockRun run;
    run.blockSectors = blockSectors;
    run.blockCount = 2;
    run.blockBuffers[0] = run.blockBuffers[1] = memory.allocate(static_cast<uint16_t>(blockBytes));
    // Zero means nothing is in flight; the loop below relies on it to end.
    EXPECT_EQ(service.await(), 0);
    const auto start = [&](TransferDirection direction) {
        run.direction = direction;
        return service.start(run);
    };
    // The limit covers both directions together and holds for each drive: 0x81 still takes two
    // while 0x80 is full.
    for (uint8_t drive : {0x80, 0x81}) {
        run.driveNumber = drive;
        EXPECT_TRUE(start(TransferDirection::write));
        EXPECT_TRUE(start(TransferDirection::read));
        EXPECT_FALSE(start(TransferDirection::write));
        EXPECT_FALSE(start(TransferDirection::read));
    }
    std::vector<int> awaited;
    while (const uint8_t drive = service.await()) {
        awaited.push_back(drive);
        EXPECT_TRUE(service.finish(drive).moved);
    }
    // Although both runs of 0x80 started first, the drives alternate, so one drive can't hold up
    // the other.
    EXPECT_EQ(awaited, (std::vector<int>{0x80, 0x81, 0x80, 0x81}));
    // With one in flight, a drive's run is finished before the next starts.
    service.setMaxInFlight(1);
    // The drive number is still 0x81 from the loop, and nothing is in flight, so only the new
    // limit can refuse a run.
    EXPECT_TRUE(start(TransferDirection::write));
    EXPECT_FALSE(start(TransferDirection::read));
    EXPECT_TRUE(service.finish(run.driveNumber).moved);
    // With none, the service takes no run, as a machine that moves none.
    service.setMaxInFlight(0);
    EXPECT_FALSE(start(TransferDirection::write));
    EXPECT_EQ(service.maxInFlight(), 0);
}

// Taking runs is switched on through the service, and the runner then reports the same limit.
TEST(StartedRuns, TheSimHasARunnerOnlyOnceItsDiskServiceTakesRuns) {
    SimPlatform sim;
    EXPECT_EQ(sim.runner(), nullptr);
    sim.diskService().setMaxInFlight(1);
    ASSERT_NE(sim.runner(), nullptr);
    EXPECT_EQ(sim.runner()->maxInFlight(), 1);
}

// Cases come in pairs around a limit. Three blocks from sector 224 end at 320, the disk's size;
// from 256 they would end at 352. A buffer at offset 0xC000 ends exactly at 0x10000; 16 bytes
// further on it crosses the segment's end, which refuses the write but not the read.
const RunCase cases[] = {
    {.name = "ThreeBlocks"},
    {.name = "UpToTheDisksEnd", .firstSector = 7 * blockSectors},
    {.name = "AsManyAsBetweenTwoHandOvers", .firstSector = 0, .blockCount = 10},
    {.name = "ABufferThatEndsItsSegment", .secondOffset = 0x10000 - blockBytes},
    {.name = "PastTheDisksEnd", .firstSector = 8 * blockSectors, .taken = false},
    {.name = "ABufferPastItsSegment",
     .secondOffset = 0x10000 - blockBytes + 16,
     .taken = false,
     .readTaken = true},
    {.name = "NoBlocks", .blockCount = 0, .taken = false},
    {.name = "MoreThanBetweenTwoHandOvers", .blockCount = maxRunBlocks + 1, .taken = false},
    {.name = "ADiskWithoutExtensions", .mode = BiosMode::chsOnly, .taken = false},
    {.name = "AnUnknownDrive", .drive = 0x81, .taken = false},
    {.name = "AReleasedDrive", .released = true, .taken = false},
    {.name = "BatchesSwitchedOff", .maxInFlight = 0, .taken = false},
};

// GoogleTest makes this part of the test's name, so case names must be unique and free of spaces
// and punctuation.
std::string caseName(const ::testing::TestParamInfo<RunCase>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Runs, BlockRunTest, ::testing::ValuesIn(cases), caseName);

}  // namespace
