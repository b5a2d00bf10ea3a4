/*
 * Checks what moveBlock does when a disk refuses a block, on a simulated PC. A fixture or a local
 * machine enters a disk in the program's table, a FaultyDisk refuses chosen sectors, and one
 * transfer is run. The tests then compare the disk record, the BIOS calls, the text screen and the
 * disk's contents. A failed block is recorded at its first sector and followed by one reset, and a
 * failed write is also retried one sector at a time.
 */
#include "engine/block_recovery.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/recording_display.h"
#include "entered_disk.h"
#include "flow/program.h"
#include "platform/pc/faulty_disk.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"

namespace {

// The BIOS reports a failed disk call by returning with the carry flag set.
bool carry(const BiosRegisters& out) {
    return (out.flags & carryFlag) != 0;
}

class BlockRecoveryTest : public ::testing::Test {
  protected:
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a constructor;
    // the test body runs even if the allocation failed.
    BlockRecoveryTest() { EXPECT_TRUE(allocatePatternBank(sim, program.bank)); }

    DiskRecord& enter(int16_t d, uint16_t drive, bool usesLba, int64_t sectors,
                      int16_t sectorsPerTrack = -1, int16_t heads = -1) {
        return enterDisk(program.diskTable, d, drive, usesLba, sectors, sectorsPerTrack, heads);
    }

    void transfer(int16_t d, uint16_t function, int64_t position, int16_t count, int16_t buffer) {
        moved = moveBlock(job, d, {function, position, count, program.bank.buffers[buffer]});
    }

    // Declaration order matters: the program is built on sim, the display on the program, and the
    // job on both.
    SimPlatform sim;
    Program program{sim};
    RecordingDisplay display{program};
    EraseJob job = eraseJobOf(program, display);
    // Starts true, so an expected false can only come from the transfer.
    bool moved = true;
};

TEST_F(BlockRecoveryTest, FailedTransferIsCountedShownAndFollowedByAReset) {
    // A healthy disk takes index 0 and drive 80h, so an error filed or drawn under the wrong disk
    // would show.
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
    // Leaves only the calls made by the transfer to be counted below.
    sim.clearBiosCalls();

    transfer(1, readFunction, 32, 32, readBackBuffer);
    EXPECT_FALSE(moved);
    EXPECT_EQ(program.diskTable.records[1].errorCount, 1);
    // Sector 40 is the one that fails, but the position kept is the start of the block 32 to 63.
    EXPECT_EQ(program.diskTable.records[1].errorPositions[0], 32);
    // Just the read and the reset: a failed read is not repeated sector by sector.
    ASSERT_EQ(sim.biosCalls().size(), 2u);
    EXPECT_EQ(sim.biosCalls()[0].out.ax, 0x1000);
    EXPECT_TRUE(carry(sim.biosCalls()[0].out));
    EXPECT_EQ(sim.biosCalls()[1].in.ax, 0x0000);
    EXPECT_EQ(sim.biosCalls()[1].in.dx, 0x0081);

    const std::string errorLine = "Anz. Fehler:          1 @Pos: 000000000032 Code=1000h";
    const std::string resetLine = "Reset-Fehler Code=0500h";
    // The error text is 53 characters long and fills columns 2 to 54; one space of padding puts
    // the reset text at column 56.
    EXPECT_EQ(sim.textAt(19, 1, 79),
              " " + errorLine + std::string(55 - 1 - errorLine.size(), ' ') + resetLine + " ");
    for (int16_t column = 2; column <= 54; ++column) {
        EXPECT_EQ(sim.cell(19, column).attribute, 0x0C) << column;
    }
    for (int16_t column = 56; column <= 78; ++column) {
        EXPECT_EQ(sim.cell(19, column).attribute, 0x0E) << column;
    }
    // The reset text is drawn last, so its yellow (14, 0Eh) remains the console's colour.
    EXPECT_EQ(program.console.foreground, 14);

    // A failure of the next block rewrites the same place.
    transfer(1, readFunction, 40, 1, readBackBuffer);
    EXPECT_EQ(sim.textAt(19, 2, static_cast<int16_t>(errorLine.size())),
              "Anz. Fehler:          2 @Pos: 000000000040 Code=1000h");
    EXPECT_EQ(program.diskTable.records[0].errorCount, 0);
    EXPECT_EQ(sim.rowText(16), std::string(80, ' '));
}

TEST_F(BlockRecoveryTest, ASuccessfulResetShowsNothing) {
    SimDisk disk(4096);
    DiskFaults faults;
    faults.failWrite = {{0, 0}};
    FaultyDisk faulty(disk, faults);
    sim.addDisk(faulty);
    enter(0, 0x80, false, 4032, 63, 16);  // CHS: write fault in AX with AL 0

    transfer(0, writeFunction, 0, 32, 0);
    EXPECT_FALSE(moved);
    EXPECT_EQ(sim.textAt(16, 2, 53), "Anz. Fehler:          1 @Pos: 000000000000 Code=CC00h");
    EXPECT_EQ(sim.textAt(16, 55, 26), std::string(26, ' '));
    // The 32 single writes that follow the reset include one more refusal, of sector 0, so 31
    // reach the disk, and that refusal brings no second reset.
    EXPECT_EQ(disk.resets(), 1);
    // The failed block never reached the disk; its sectors did, one by one.
    EXPECT_EQ(disk.accesses().size(), 31u);
    for (const SimDiskAccess& access : disk.accesses()) {
        EXPECT_EQ(access.count, 1);
    }
}

TEST_F(BlockRecoveryTest, AFailedWriteIsWrittenAgainSectorBySector) {
    struct Case {
        const char* name;
        bool usesLba;
        int64_t first;
        int16_t count;
        int64_t refusing;  // the sector that takes no write
    };
    // With 63 sectors and 16 heads a cylinder holds 1008 sectors. The last case writes 992 to 1023
    // and is refused at 1008, the first sector of cylinder 1, so the retries must carry on
    // correctly across a cylinder boundary.
    const Case cases[] = {
        {"extended, inside the block", true, 64, 32, 70},
        {"extended, the block's first sector", true, 64, 32, 64},
        {"extended, a tail block", true, 96, 4, 99},
        {"cylinder/head/sector", false, 63 * 16 - 16, 32, 63 * 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own machine, since error counts, resets and screen text would
        // otherwise carry over.
        SimPlatform machine;
        Program local(machine);
        ASSERT_TRUE(allocatePatternBank(machine, local.bank));
        SimDisk disk(4032);
        FaultyDisk faulty(disk, DiskFaults{.failWrite = {{c.refusing, c.refusing}}});
        machine.addDisk(faulty);
        const DiskRecord& record = enterDisk(local.diskTable, 0, 0x80, c.usesLba, 4032, 63, 16);
        // Sector k of the buffer holds k + 1, so each sector shows where it came from.
        const FarAddress buffer = local.bank.buffers[2];
        // Values run from 1 to 32 and never 0, so a sector still holding 00h was not written.
        for (int16_t k = 0; k < c.count; ++k) {
            machine.fillFar(buffer.plus(static_cast<uint16_t>(512 * k)),
                            static_cast<uint8_t>(k + 1), 512);
        }
        RecordingDisplay seen(local);
        EraseJob localJob = eraseJobOf(local, seen);

        // The result stays false although every sector but one is written by the retries.
        EXPECT_FALSE(moveBlock(localJob, 0, {writeFunction, c.first, c.count, buffer}));
        for (int16_t k = 0; k < c.count; ++k) {
            const int64_t sector = c.first + k;
            EXPECT_TRUE(disk.holdsOnly(sector == c.refusing ? 0x00 : static_cast<uint8_t>(k + 1),
                                       sector, 1))
                << "sector " << sector;
        }
        // Still one error at the block's first sector, one code, one reset.
        EXPECT_EQ(record.errorCount, 1);
        EXPECT_EQ(record.errorPositions[0], c.first);
        const std::string digits = std::to_string(c.first);
        EXPECT_EQ(machine.textAt(16, 2, 53),
                  "Anz. Fehler:          1 @Pos: " + std::string(12 - digits.size(), '0') + digits +
                      " Code=CC00h");
        EXPECT_EQ(disk.resets(), 1);
    }
}

}  // namespace
