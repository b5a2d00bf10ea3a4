/*
 * Runs transferBlock against simulated disks and checks what arrives in the BIOS registers, on the
 * disk, in the error register and on the screen. The fixture enters a disk in the program's table,
 * stores the current disk, position, function, count and buffer in the Program, and calls
 * transferBlock, which takes its request from that shared state. Results are read back from
 * transferOk, the recorded BIOS calls and the simulated disk. A disk must be added to the
 * simulator and entered in the table under the matching drive number before a transfer.
 */
#include "bios/block_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/pass_plan.h"
#include "flow/program.h"
#include "platform/pc/disk_faults.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"

namespace {

bool carry(const BiosRegisters& out) {
    return (out.flags & carryFlag) != 0;
}

class BlockTransferTest : public ::testing::Test {
  protected:
    // Members are built before this body runs, so sim and program are ready here. EXPECT is used
    // because a fatal assertion cannot return from a constructor.
    BlockTransferTest() { EXPECT_TRUE(allocatePatternBank(program)); }

    // Disk d of the table as the scan would enter it.
    DiskRecord& enter(int16_t d, uint16_t drive, bool usesLba, int64_t sectors,
                      int16_t sectorsPerTrack = -1, int16_t heads = -1) {
        DiskRecord& disk = program.diskTable.records[d];
        disk.driveNumber = drive;
        disk.usesLba = usesLba;
        disk.sectorCount = sectors;
        disk.bytesPerSector = 512;
        disk.sectorsPerTrack = sectorsPerTrack;
        disk.heads = heads;
        // The count is set, not raised, so disks must be entered in ascending order: entering 0
        // after 1 would leave a count of 1.
        program.diskTable.diskCount = static_cast<int16_t>(d + 1);
        return disk;
    }

    void transfer(int16_t d, uint16_t function, int64_t position, int16_t count, int16_t buffer) {
        program.sweep.currentDisk = d;
        program.sweep.position = position;
        program.transfer.transferFunction = function;
        program.transfer.transferCount = count;
        program.transfer.transferBuffer = buffer;
        program.transfer.transferOk = !program.transfer.transferOk;  // must be set either way
        transferBlock(program);
    }

    void fillBuffer(int16_t buffer, uint8_t value) {
        sim.fillFar(program.bank.buffers[buffer], value, blockBytes);
    }

    // Must stay ahead of program, which is constructed with it; members are built in declaration
    // order.
    SimPlatform sim;
    Program program{sim};
};

// CH takes the low eight cylinder bits, CL the sector counted from 1 plus cylinder bits 8 and 9.
// With 63 sectors and 16 heads, position (300 * 16 + 2) * 63 is cylinder 300 = 12Ch, head 2,
// sector 1, so CH is 2Ch and CL is 40h + 1.
TEST_F(BlockTransferTest, ChsPathPacksCylinderHeadAndSector) {
    struct Case {
        int64_t position;
        int16_t sectorsPerTrack, heads;
        uint16_t cx;
        uint8_t dh;
    };
    const Case cases[] = {
        {0, 63, 255, 0x0001, 0},
        {8225280, 63, 255, 0x0081, 0},    // cylinder 512: bits 8-9 in CL bits 6-7
        {5 * 63 + 7, 63, 16, 0x0008, 5},  // head 5, sector 8
        {(1023LL * 255 + 254) * 63 + 62, 63, 255, 0xFFFF, 254},  // the last CHS sector
        {(300LL * 16 + 2) * 63, 63, 16, 0x2C41, 2},              // cylinder 12Ch
    };
    SimDisk disk(1024 * 255 * 63, 512, BiosMode::chsOnly);
    sim.addDisk(disk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // The record is rewritten with the geometry of the case, which the packing has to follow;
        // the simulated disk stays the same.
        enter(0, 0x80, false, 1024 * 255 * 63, c.sectorsPerTrack, c.heads);
        sim.clearBiosCalls();
        transfer(0, writeFunction, c.position, 1, 2);
        EXPECT_TRUE(program.transfer.transferOk);
        ASSERT_EQ(sim.biosCalls().size(), 1u);
        const BiosRegisters& in = sim.biosCalls()[0].in;
        EXPECT_EQ(in.cx, c.cx);
        EXPECT_EQ(in.dx, makeWord(c.dh, 0x80));
        EXPECT_EQ(in.ax, 0x0301);
        EXPECT_EQ(in.es, program.bank.buffers[2].segment);
        EXPECT_EQ(in.bx, program.bank.buffers[2].offset);
    }
}

TEST_F(BlockTransferTest, ChsPathMovesTheBlockToItsSectors) {
    SimDisk disk(1024 * 255 * 63, 512, BiosMode::chsOnly);
    sim.addDisk(disk);
    enter(0, 0x80, false, 1024 * 255 * 63, 63, 255);
    fillBuffer(3, 0x6B);
    transfer(0, writeFunction, 8225280, 32, 3);
    EXPECT_TRUE(program.transfer.transferOk);
    EXPECT_TRUE(disk.holdsOnly(0x6B, 8225280, 32));
    // The sector right behind the block must stay zero, which catches a count that is too large.
    EXPECT_TRUE(disk.holdsOnly(0x00, 8225280 + 32, 1));

    // The read starts 16 sectors into the written block, so half of it must be 6Bh and the other
    // half untouched zeros. A block placed one sector off would move that border.
    transfer(0, readFunction, 8225280 + 16, 32, readBackBuffer);
    EXPECT_TRUE(program.transfer.transferOk);
    EXPECT_EQ(sim.biosCalls().back().in.ax, 0x0220);
    const std::vector<uint8_t> expected(16 * 512, 0x6B);
    std::vector<uint8_t> read(32 * 512);
    sim.copyFromFar(read.data(), program.bank.buffers[readBackBuffer], 32 * 512);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), read.begin()));
    EXPECT_TRUE(std::all_of(read.begin() + 16 * 512, read.end(), [](uint8_t b) { return b == 0; }));
}

// Position 2^32 + 32 does not fit in 32 bits. If the upper half were lost, the block would land on
// sector 32, so sectors 32 to 63 are checked to be still zero.
TEST_F(BlockTransferTest, ExtendedPathSendsTheWhole64BitSectorNumber) {
    const int64_t sectors = (int64_t{1} << 32) + 64;
    SimDisk disk(sectors);
    sim.addDisk(disk);
    enter(0, 0x80, true, sectors);
    const int64_t position = (int64_t{1} << 32) + 32;
    fillBuffer(5, 0xD2);
    transfer(0, writeFunction, position, 32, 5);
    EXPECT_TRUE(program.transfer.transferOk);

    const BiosRegisters& in = sim.biosCalls().back().in;
    EXPECT_EQ(in.ax, 0x4300);
    EXPECT_EQ(in.dx, 0x0080);
    EXPECT_EQ(in.ds, program.bank.diskAddressPacket.segment);
    EXPECT_EQ(in.si, program.bank.diskAddressPacket.offset);
    uint8_t packet[16];
    sim.copyFromFar(packet, program.bank.diskAddressPacket, 16);
    const FarAddress buffer = program.bank.buffers[5];
    // Words are stored low byte first: packet size 16, sector count 32, buffer offset, buffer
    // segment. The last eight bytes are the sector number, where 32, 0, 0, 0, 1 means 32 + 1 *
    // 2^32.
    const uint8_t expected[16] = {0x10,
                                  0,
                                  32,
                                  0,
                                  lowByte(buffer.offset),
                                  highByte(buffer.offset),
                                  lowByte(buffer.segment),
                                  highByte(buffer.segment),
                                  32,
                                  0,
                                  0,
                                  0,
                                  1,
                                  0,
                                  0,
                                  0};
    EXPECT_EQ(std::memcmp(packet, expected, 16), 0);
    EXPECT_TRUE(disk.holdsOnly(0xD2, position, 32));
    EXPECT_TRUE(disk.holdsOnly(0x00, 32, 32));
}

// The read of sectors 32 to 63 hits the bad sector 40, yet the error is recorded at 32, the start
// of the block.
TEST_F(BlockTransferTest, FailedTransferIsCountedShownAndFollowedByAReset) {
    SimDisk other(4096);
    SimDisk disk(4096);
    DiskFaults faults;
    faults.failRead = {{40, 40}};
    faults.failReset = true;
    FaultyDisk faulty(disk, faults);
    // The order of adding matters: the first disk answers as drive 80h and the second as 81h, as
    // in the table entries below.
    sim.addDisk(other);
    sim.addDisk(faulty);
    enter(0, 0x80, true, 4096);
    enter(1, 0x81, true, 4096);
    sim.clearBiosCalls();

    transfer(1, readFunction, 32, 32, readBackBuffer);
    EXPECT_FALSE(program.transfer.transferOk);
    EXPECT_EQ(program.diskTable.records[1].errorCount, 1);
    EXPECT_EQ(program.diskTable.records[1].errorPositions[0], 32);
    ASSERT_EQ(sim.biosCalls().size(), 2u);
    EXPECT_EQ(sim.biosCalls()[0].out.ax, 0x1000);
    EXPECT_TRUE(carry(sim.biosCalls()[0].out));
    EXPECT_EQ(sim.biosCalls()[1].in.ax, 0x0000);
    EXPECT_EQ(sim.biosCalls()[1].in.dx, 0x0081);

    const std::string errorLine = "Anz. Fehler:          1 @Pos: 000000000032 Code=1000h";
    const std::string resetLine = "Reset-Fehler Code=0500h";
    // The error text is 53 characters long and fills columns 2 to 54. The padding is 55 - 1 - 53 =
    // 1 blank for column 55, and the reset text fills columns 56 to 78.
    EXPECT_EQ(sim.textAt(19, 1, 79),
              " " + errorLine + std::string(55 - 1 - errorLine.size(), ' ') + resetLine + " ");
    for (int16_t column = 2; column <= 54; ++column) {
        EXPECT_EQ(sim.cell(19, column).attribute, 0x0C) << column;
    }
    for (int16_t column = 56; column <= 78; ++column) {
        EXPECT_EQ(sim.cell(19, column).attribute, 0x0E) << column;
    }
    // The colour of the reset message remains set after the transfer, so later output that needs
    // another colour has to set it.
    EXPECT_EQ(program.console.foreground, 14);

    // A failure of the next block rewrites the same place.
    transfer(1, readFunction, 40, 1, readBackBuffer);
    EXPECT_EQ(sim.textAt(19, 2, static_cast<int16_t>(errorLine.size())),
              "Anz. Fehler:          2 @Pos: 000000000040 Code=1000h");
    EXPECT_EQ(program.diskTable.records[0].errorCount, 0);
    EXPECT_EQ(sim.rowText(16), std::string(80, ' '));
}

TEST_F(BlockTransferTest, ASuccessfulResetShowsNothing) {
    SimDisk disk(4096);
    DiskFaults faults;
    faults.failWrite = {{0, 0}};
    FaultyDisk faulty(disk, faults);
    sim.addDisk(faulty);
    enter(0, 0x80, false, 4032, 63, 16);  // CHS: write fault in AX with AL 0

    transfer(0, writeFunction, 0, 32, 0);
    EXPECT_FALSE(program.transfer.transferOk);
    EXPECT_EQ(sim.textAt(16, 2, 53), "Anz. Fehler:          1 @Pos: 000000000000 Code=CC00h");
    EXPECT_EQ(sim.textAt(16, 55, 26), std::string(26, ' '));
    EXPECT_EQ(disk.resets(), 1);
    // The refused write is stopped in the faulty wrapper and leaves no access on the inner disk,
    // while the reset is passed on to it.
    EXPECT_TRUE(disk.accesses().empty());
}

}  // namespace
