/*
 * Checks how a block transfer turns a sector position into BIOS registers or a disk address
 * packet, and what reaches the disk. Each test adds a simulated disk, enters a matching record in
 * the table by hand without a scan, and runs transfer(), which leaves the result in status. The
 * recorded BIOS calls then show what was asked, and the disk's contents show what was done.
 */
#include "bios/block_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "entered_disk.h"
#include "platform/pc/faulty_disk.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"

namespace {

constexpr int16_t bufferCount = 8;
// The last of the buffers, set apart for reads so that they do not land in a buffer filled with a
// pattern.
constexpr int16_t readBackBuffer = 7;
constexpr auto fromDisk = TransferDirection::read;
constexpr auto toDisk = TransferDirection::write;

class BlockTransferTest : public ::testing::Test {
  protected:
    // Buffers and packet come from the simulated conventional memory, because the BIOS calls take
    // segment and offset and not a host pointer.
    BlockTransferTest() {
        for (FarAddress& buffer : buffers) {
            buffer = sim.allocateConventional(blockBytes);
        }
        packetAddress = sim.allocateConventional(diskAddressPacketBytes);
    }

    DiskRecord& enter(int16_t d, uint16_t drive, bool usesLba, int64_t sectors,
                      int16_t sectorsPerTrack = -1, int16_t heads = -1) {
        return enterDisk(table, d, drive, usesLba, sectors, sectorsPerTrack, heads);
    }

    void transfer(int16_t d, TransferDirection direction, int64_t position, int16_t count,
                  int16_t buffer) {
        status = transferBlock(sim, table.records[d], packetAddress,
                               {direction, position, count, buffers[buffer]});
    }

    void fillBuffer(int16_t buffer, uint8_t value) {
        sim.fillFar(buffers[buffer], value, blockBytes);
    }

    SimPlatform sim;
    DiskTable table;
    FarAddress buffers[bufferCount];
    FarAddress packetAddress;
    // Begins as a failure, so a test that expects success cannot pass without a transfer having
    // set it.
    BiosStatus status{true, 0xFFFF};
};

// CH takes the low eight cylinder bits, CL the sector counted from 1 with cylinder bits 8-9 on
// top. Cylinder 300 is 12Ch: CH is 2Ch, and CL is 40h for bit 8 plus sector 1, which gives 2C41h.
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
        enter(0, 0x80, false, 1024 * 255 * 63, c.sectorsPerTrack, c.heads);
        // Drops the calls of the case before, so that the count below covers this transfer alone.
        sim.clearBiosCalls();
        transfer(0, toDisk, c.position, 1, 2);
        EXPECT_FALSE(status.failed);
        ASSERT_EQ(sim.biosCalls().size(), 1u);
        const BiosRegisters& in = sim.biosCalls()[0].in;
        EXPECT_EQ(in.cx, c.cx);
        EXPECT_EQ(in.dx, makeWord(c.dh, 0x80));
        // AH 03h is the write function, AL the number of sectors.
        EXPECT_EQ(in.ax, 0x0301);
        EXPECT_EQ(in.es, buffers[2].segment);
        EXPECT_EQ(in.bx, buffers[2].offset);
    }
}

TEST_F(BlockTransferTest, ChsPathMovesTheBlockToItsSectors) {
    SimDisk disk(1024 * 255 * 63, 512, BiosMode::chsOnly);
    sim.addDisk(disk);
    enter(0, 0x80, false, 1024 * 255 * 63, 63, 255);
    fillBuffer(3, 0x6B);
    // Position 8225280 is 512 * 255 * 63, the start of cylinder 512, so the upper cylinder bits
    // matter here. Were they lost, the block would land on cylinder 0.
    transfer(0, toDisk, 8225280, 32, 3);
    EXPECT_FALSE(status.failed);
    EXPECT_TRUE(disk.holdsOnly(0x6B, 8225280, 32));
    EXPECT_TRUE(disk.holdsOnly(0x00, 8225280 + 32, 1));

    // Starts in the middle of the written block: 16 sectors of the pattern come first, then 16
    // that were not written and read as zero. AX 0220h is function 02h with 32 sectors.
    transfer(0, fromDisk, 8225280 + 16, 32, readBackBuffer);
    EXPECT_FALSE(status.failed);
    EXPECT_EQ(sim.biosCalls().back().in.ax, 0x0220);
    const std::vector<uint8_t> expected(16 * 512, 0x6B);
    std::vector<uint8_t> read(32 * 512);
    sim.copyFromFar(read.data(), buffers[readBackBuffer], 32 * 512);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), read.begin()));
    EXPECT_TRUE(std::all_of(read.begin() + 16 * 512, read.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(BlockTransferTest, ExtendedPathSendsTheWhole64BitSectorNumber) {
    const int64_t sectors = (int64_t{1} << 32) + 64;
    SimDisk disk(sectors);
    sim.addDisk(disk);
    enter(0, 0x80, true, sectors);
    const int64_t position = (int64_t{1} << 32) + 32;
    fillBuffer(5, 0xD2);
    transfer(0, toDisk, position, 32, 5);
    EXPECT_FALSE(status.failed);

    const BiosRegisters& in = sim.biosCalls().back().in;
    EXPECT_EQ(in.ax, 0x4300);
    EXPECT_EQ(in.dx, 0x0080);
    EXPECT_EQ(in.ds, packetAddress.segment);
    EXPECT_EQ(in.si, packetAddress.offset);
    uint8_t packet[16];
    sim.copyFromFar(packet, packetAddress, 16);
    const FarAddress buffer = buffers[5];
    // Packet size, a zero byte, the count as a word, the buffer as offset before segment, then the
    // sector number with its low byte first: 32 in byte 8 and 1 in byte 12 make 2^32 + 32.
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
    // Sector 32 is where the block would land if the upper half of the number were lost.
    EXPECT_TRUE(disk.holdsOnly(0x00, 32, 32));
}

TEST_F(BlockTransferTest, AFailedTransferReturnsItsStatusAndDoesNothingElse) {
    SimDisk disk(4096);
    // Sector 40 lies inside the block 32 to 63 read below. The reset is made to fail as well, for
    // the separate call at the end.
    FaultyDisk faulty(disk, DiskFaults{.failRead = {{40, 40}}, .failReset = true});
    sim.addDisk(faulty);
    enter(0, 0x80, true, 4096);
    sim.clearBiosCalls();
    transfer(0, fromDisk, 32, 32, readBackBuffer);
    EXPECT_TRUE(status.failed);
    EXPECT_EQ(status.ax, 0x1000);
    // One call and no reset: retrying, resetting, counting the error and showing it are left to
    // the caller of transferBlock.
    EXPECT_EQ(sim.biosCalls().size(), 1u);
    EXPECT_EQ(disk.resets(), 0);
    EXPECT_EQ(table.records[0].errorCount, 0);
    for (int16_t row = 1; row <= screenRows; ++row) {
        EXPECT_EQ(sim.rowText(row), std::string(80, ' ')) << row;
    }

    const BiosStatus reset = resetDisk(sim, table.records[0]);
    EXPECT_TRUE(reset.failed);
    EXPECT_EQ(reset.ax, 0x0500);
    EXPECT_EQ(sim.biosCalls().back().in.dx, 0x0080);
}

}  // namespace
