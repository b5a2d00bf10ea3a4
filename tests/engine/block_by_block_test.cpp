#include "engine/block_by_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sweep_machine.h"
#include "entered_disk.h"
#include "platform/pc/faulty_disk.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"

namespace {

bool carry(const BiosRegisters& out) {
    return (out.flags & carryFlag) != 0;
}

class BlockByBlockTest : public ::testing::Test {
  protected:
    DiskRecord& enter(int16_t d, uint16_t drive, bool usesLba, int64_t sectors,
                      int16_t sectorsPerTrack = -1, int16_t heads = -1) {
        return enterDisk(machine.table, d, drive, usesLba, sectors, sectorsPerTrack, heads);
    }

    void transfer(int16_t d, TransferDirection direction, int64_t position, int16_t count,
                  int16_t buffer) {
        moved =
            machine.blocks.moveBlock(machine.table.records[d], d,
                                     {direction, position, count, machine.bank.buffers[buffer]});
    }

    SweepMachine machine;
    SimPlatform& sim = machine.sim;
    bool moved = true;
};

constexpr auto read = TransferDirection::read;
constexpr auto write = TransferDirection::write;

TEST_F(BlockByBlockTest, FailedTransferIsCountedShownAndFollowedByAReset) {
    SimDisk other(4096);
    SimDisk disk(4096);
    DiskFaults faults;
    faults.failRead = {{40, 40}};
    faults.failReset = true;
    FaultyDisk faulty(disk, faults);
    sim.addDisk(other);
    sim.addDisk(faulty);
    enter(0, 0x80, true, 4096);
    enter(1, 0x81, true, 4096);
    sim.clearBiosCalls();

    transfer(1, read, 32, 32, readBackBuffer);
    EXPECT_FALSE(moved);
    EXPECT_EQ(machine.table.records[1].errorCount, 1);
    EXPECT_EQ(machine.table.records[1].errorPositions[0], 32);
    ASSERT_EQ(sim.biosCalls().size(), 2u);
    EXPECT_EQ(sim.biosCalls()[0].out.ax, 0x1000);
    EXPECT_TRUE(carry(sim.biosCalls()[0].out));
    EXPECT_EQ(sim.biosCalls()[1].in.ax, 0x0000);
    EXPECT_EQ(sim.biosCalls()[1].in.dx, 0x0081);

    // The error with its code, then the failed reset; the run screen's row
    // for them is tested with the screen.
    EXPECT_EQ(machine.seen.errors(),
              (std::vector<SeenError>{transferError(1, 1, 32, 0x1000), resetFailure(1, 0x0500)}));

    // A failure of the next block is the disk's second error; disk 0 has none.
    transfer(1, read, 40, 1, readBackBuffer);
    EXPECT_EQ(machine.seen.errors(),
              (std::vector<SeenError>{transferError(1, 1, 32, 0x1000), resetFailure(1, 0x0500),
                                      transferError(1, 2, 40, 0x1000), resetFailure(1, 0x0500)}));
    EXPECT_EQ(machine.table.records[0].errorCount, 0);
}

TEST_F(BlockByBlockTest, ASuccessfulResetShowsNothing) {
    SimDisk disk(4096);
    DiskFaults faults;
    faults.failWrite = {{0, 0}};
    FaultyDisk faulty(disk, faults);
    sim.addDisk(faulty);
    enter(0, 0x80, false, 4032, 63, 16);  // CHS: write fault in AX with AL 0

    transfer(0, write, 0, 32, 0);
    EXPECT_FALSE(moved);
    EXPECT_EQ(machine.seen.errors(), std::vector<SeenError>{transferError(0, 1, 0, 0xCC00)});
    EXPECT_EQ(disk.resets(), 1);
    // The failed block never reached the disk; its sectors did, one by one.
    EXPECT_EQ(disk.accesses().size(), 31u);
    for (const SimDiskAccess& access : disk.accesses()) {
        EXPECT_EQ(access.count, 1);
    }
}

TEST_F(BlockByBlockTest, AFailedWriteIsWrittenAgainSectorBySector) {
    struct Case {
        const char* name;
        bool usesLba;
        int64_t first;
        int16_t count;
        int64_t refusing;  // the sector that takes no write
    };
    const Case cases[] = {
        {"extended, inside the block", true, 64, 32, 70},
        {"extended, the block's first sector", true, 64, 32, 64},
        {"extended, a tail block", true, 96, 4, 99},
        {"cylinder/head/sector", false, 63 * 16 - 16, 32, 63 * 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SweepMachine local;
        SimDisk disk(4032);
        FaultyDisk faulty(disk, DiskFaults{.failWrite = {{c.refusing, c.refusing}}});
        local.sim.addDisk(faulty);
        DiskRecord& record = enterDisk(local.table, 0, 0x80, c.usesLba, 4032, 63, 16);
        // Sector k of the buffer holds k + 1, so each sector shows where it came from.
        const FarAddress buffer = local.bank.buffers[2];
        for (int16_t k = 0; k < c.count; ++k) {
            local.sim.fillFar(buffer.plus(static_cast<uint16_t>(512 * k)),
                              static_cast<uint8_t>(k + 1), 512);
        }

        EXPECT_FALSE(local.blocks.moveBlock(record, 0, {write, c.first, c.count, buffer}));
        for (int16_t k = 0; k < c.count; ++k) {
            const int64_t sector = c.first + k;
            EXPECT_TRUE(disk.holdsOnly(sector == c.refusing ? 0x00 : static_cast<uint8_t>(k + 1),
                                       sector, 1))
                << "sector " << sector;
        }
        // Still one error at the block's first sector, one code, one reset.
        EXPECT_EQ(record.errorCount, 1);
        EXPECT_EQ(record.errorPositions[0], c.first);
        EXPECT_EQ(local.seen.errors(),
                  std::vector<SeenError>{transferError(0, 1, c.first, 0xCC00)});
        EXPECT_EQ(disk.resets(), 1);
    }
}

// As the runner of a machine without one: a run's blocks move and are told
// in block order as it starts, and its finish tells nothing more. A run its
// machine moved is told only by the blocks that differ, with no transfer.
TEST_F(BlockByBlockTest, AsARunnerItMovesARunAtItsStartAndTellsWhatARunMovedElsewhereFound) {
    SimDisk other(4096);
    SimDisk disk(4096);
    FaultyDisk faulty(disk, DiskFaults{.failRead = {{40, 40}}, .corrupt = {{70, 70}}});
    sim.addDisk(other);
    sim.addDisk(faulty);
    enter(0, 0x80, true, 4096);
    enter(1, 0x81, true, 4096);
    sim.fillFar(machine.bank.buffers[0], 0, static_cast<uint16_t>(blockBytes));
    BlockRun run;
    run.direction = read;
    run.driveNumber = 0x81;
    run.blockSectors = 32;
    run.blockCount = 3;
    for (int16_t i = 0; i < run.blockCount; ++i) {
        run.blockBuffers[i] = machine.bank.buffers[0];
    }
    BlockRunner& runner = machine.blocks;
    EXPECT_EQ(runner.maxInFlight(), 1);
    EXPECT_EQ(runner.await(), 0);

    ASSERT_TRUE(runner.start(run));
    const std::vector<SeenError> found = {transferError(1, 1, 32, 0x1000), verifyError(1, 2, 64)};
    EXPECT_EQ(machine.seen.errors(), found);
    EXPECT_EQ(runner.await(), 0x81);
    const RunResult finished = runner.finish(0x81);
    EXPECT_TRUE(finished.moved);
    for (int16_t i = 0; i < run.blockCount; ++i) {
        EXPECT_FALSE(finished.differing.has(i)) << i;
    }
    EXPECT_EQ(machine.seen.errors(), found);
    EXPECT_EQ(runner.await(), 0);

    sim.clearBiosCalls();
    RunResult elsewhere;
    elsewhere.moved = true;
    elsewhere.differing.add(2);
    machine.blocks.account(run, elsewhere);
    EXPECT_TRUE(sim.biosCalls().empty());
    EXPECT_EQ(machine.seen.errors(),
              (std::vector<SeenError>{transferError(1, 1, 32, 0x1000), verifyError(1, 2, 64),
                                      verifyError(1, 3, 64)}));
    EXPECT_EQ(machine.table.records[0].errorCount, 0);
}

}  // namespace
