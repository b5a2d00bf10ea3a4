/*
 * Drives a simulated BIOS disk interrupt with register values and compares the answer registers,
 * simulated memory and the disks behind it. A call passes through the platform to a disk whose
 * drive number follows from the order of adding, 80h first. Extended transfers go through a packet
 * in simulated memory, so the packet must be written before the call that points to it. Calls of
 * one test share the same buffer and packet, which is why the buffer is refilled between writing a
 * pattern and reading it back. Some tests leave the registers out and check the fault-injecting
 * disk directly, for single blocks, runs and started runs.
 */
#include "platform/pc/bios_disk_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "pc/run_taking_disk.h"
#include "platform/pc/faulty_disk.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"

namespace {

// Zero defaults let a call name just the registers its function needs. Designated initializers
// must follow the order of declaration, so moving a field breaks the calls below.
struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, ds = 0, es = 0;
};

// A set carry flag means the call failed; AH then holds the status, which is why many tests look
// at the high byte of AX.
bool carry(const BiosRegisters& out) {
    return (out.flags & carryFlag) != 0;
}

// Holds the platform with one data buffer and one packet, both in simulated memory because the
// service is given segment and offset, not pointers.
class DiskServiceTest : public ::testing::Test {
  protected:
    BiosRegisters call(const Registers& r) {
        BiosRegisters in;
        in.ax = r.ax;
        in.bx = r.bx;
        in.cx = r.cx;
        in.dx = r.dx;
        in.si = r.si;
        in.ds = r.ds;
        in.es = r.es;
        BiosRegisters out;
        sim.callBios(diskInterrupt, in, out);
        return out;
    }

    // Builds a Disk Address Packet in `packet` for `count` sectors at `first`.
    void setPacket(uint8_t size, uint8_t count, FarAddress target, uint64_t first) {
        // Byte 0 is the packet size and byte 2 the sector count. Byte 3, the high half of the
        // count, stays 0, so a test can ask for at most 255 sectors.
        uint8_t bytes[16] = {size, 0, count, 0};
        bytes[4] = lowByte(target.offset);
        bytes[5] = highByte(target.offset);
        bytes[6] = lowByte(target.segment);
        bytes[7] = highByte(target.segment);
        for (int i = 0; i < 8; ++i) {
            // The first sector goes in lowest byte first: 2^32 + 5 puts 5 into byte 8 and 1 into
            // byte 12.
            bytes[8 + i] = static_cast<uint8_t>(first >> (8 * i));
        }
        // Sixteen bytes are copied whatever `size` says, so a packet announcing 0Fh differs from a
        // good one in its size byte alone.
        std::memcpy(sim.memory().at(packet), bytes, sizeof bytes);
    }

    // DS:SI points at the shared packet, so setPacket must have run first. The packet stays in
    // place, and several calls may use it.
    BiosRegisters extended(uint16_t ax, uint8_t drive) {
        return call({.ax = ax, .dx = drive, .si = packet.offset, .ds = packet.segment});
    }

    // `bytes` must stay within the 16384 allocated for the buffer; nothing here checks it.
    void fillBuffer(uint8_t value, std::size_t bytes) {
        std::memset(sim.memory().at(buffer), value, bytes);
    }

    // Must be declared before `buffer` and `packet`, whose initializers allocate from its memory.
    SimPlatform sim;
    // Room for 32 sectors of 512 bytes.
    FarAddress buffer = sim.memory().allocate(16384);
    FarAddress packet = sim.memory().allocate(16);
};

TEST(BiosGeometry, TranslatesTheSizeAsABiosWould) {
    struct Case {
        int64_t sectors;
        int32_t cylinders, heads, sectorsPerTrack;
    };
    // 1000000 sectors at 16 heads and 63 sectors give 1000000 / 1008 = 992 whole cylinders. 1025
    // cylinders of 16 heads exceed the limit of 1024, so 32 heads are used and 1033200 / 2016
    // rounds down to 512. With 1000 sectors only 15 full tracks fit, which become 15 heads of one
    // cylinder.
    const Case cases[] = {
        {1000000, 992, 16, 63},
        {1024 * 16 * 63, 1024, 16, 63},
        {1025 * 16 * 63, 512, 32, 63},
        {1024 * 255 * 63, 1024, 255, 63},
        {int64_t{1} << 31, 1024, 255, 63},  // capped at 1024 cylinders
        {1000, 1, 15, 63},                  // smaller than one 16-head cylinder
        {30, 1, 1, 30},                     // smaller than one track
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sectors);
        const BiosGeometry g = biosGeometry(c.sectors);
        EXPECT_EQ(g.cylinders, c.cylinders);
        EXPECT_EQ(g.heads, c.heads);
        EXPECT_EQ(g.sectorsPerTrack, c.sectorsPerTrack);
        // Rounding must go down: a geometry larger than the disk would address sectors that do not
        // exist. For 1000 sectors it reaches 945.
        EXPECT_LE(g.sectors(), c.sectors);
    }
}

// The answer holds the last cylinder and the last head, counted from 0, but the sectors per track
// as a count, since CHS sectors start at 1.
TEST_F(DiskServiceTest, DriveParametersPackCylinderBitsIntoClAndCountTheDisks) {
    SimDisk big(1024 * 255 * 63);
    SimDisk small(1000000, 512, BiosMode::chsOnly);
    sim.addDisk(big);
    sim.addDisk(small);

    BiosRegisters out = call({.ax = 0x0800, .dx = 0x80});
    EXPECT_FALSE(carry(out));
    EXPECT_EQ(highByte(out.ax), 0x00);
    EXPECT_EQ(out.cx, 0xFFFF);  // last cylinder 1023: CH FFh, CL bits 6-7 = 11b, 63 sectors
    EXPECT_EQ(out.dx, 0xFE02);  // DH 254 (255 heads), DL two hard disks

    out = call({.ax = 0x0800, .dx = 0x81});
    EXPECT_FALSE(carry(out));
    EXPECT_EQ(out.cx, 0xDFFF);  // last cylinder 991 = 3DFh: CH DFh, CL 3Fh + C0h
    // DH 0Fh is the last of 16 heads. DL still says two, whichever drive was asked.
    EXPECT_EQ(out.dx, 0x0F02);
}

TEST_F(DiskServiceTest, ServesSixteenDrivesAndCountsThem) {
    // The platform is given references to the disks, so each lives in its own allocation and keeps
    // its address while the vector grows.
    std::vector<std::unique_ptr<SimDisk>> disks;
    for (int i = 0; i < 17; ++i) {
        // Sizes differ by 63 sectors from disk to disk, so a sector count tells which disk a drive
        // number reached: index 15 has 1945.
        disks.push_back(std::make_unique<SimDisk>(1000 + i * 63));
        sim.addDisk(*disks.back());
    }
    for (const uint8_t drive : {0x80, 0x8F}) {
        const BiosRegisters out = call({.ax = 0x0800, .dx = drive});
        EXPECT_FALSE(carry(out)) << int{drive};
        EXPECT_EQ(lowByte(out.dx), 16) << int{drive};
    }
    // The seventeenth disk has no drive number: 90h is none.
    for (const uint16_t ax : {0x0800, 0x4100}) {
        // BX carries the signature so that function 41h is refused for the drive number and not
        // for a missing signature.
        const BiosRegisters out = call({.ax = ax, .bx = 0x55AA, .dx = 0x90});
        EXPECT_TRUE(carry(out)) << std::hex << ax;
        EXPECT_EQ(highByte(out.ax), 0x01) << std::hex << ax;
    }
    EXPECT_EQ(sim.driveSectorCount(0x8F), 1000 + 15 * 63);
    EXPECT_EQ(sim.driveSectorCount(0x90), 0);
    EXPECT_TRUE(disks[16]->accesses().empty());
}

// Three disks differ only in their BIOS mode: 80h has the extensions, 81h has them without
// function 48h, and 82h has CHS calls alone.
TEST_F(DiskServiceTest, ExtensionsAnswerByBiosMode) {
    SimDisk full(4096, 512, BiosMode::extended);
    SimDisk noParameters(4096, 512, BiosMode::extendedWithoutParameters);
    SimDisk chs(4096, 512, BiosMode::chsOnly);
    sim.addDisk(full);
    sim.addDisk(noParameters);
    sim.addDisk(chs);
    const FarAddress parameters = sim.memory().allocate(30);

    // Drive 81h must answer this check just as 80h does; its missing parameters show only when
    // function 48h is called.
    for (uint8_t drive : {0x80, 0x81}) {
        const BiosRegisters out = call({.ax = 0x4100, .bx = 0x55AA, .dx = drive});
        EXPECT_FALSE(carry(out));
        EXPECT_EQ(highByte(out.ax), 0x30);
        // Success turns the signature 55AAh round to AA55h.
        EXPECT_EQ(out.bx, 0xAA55);
        EXPECT_EQ(out.cx & 0x0001, 0x0001);
    }
    BiosRegisters out = call({.ax = 0x4100, .bx = 0x55AA, .dx = 0x82});
    EXPECT_TRUE(carry(out));
    EXPECT_EQ(out.ax, 0x0100);
    // A refusal leaves BX as it was passed, so a caller that looks for AA55h instead of the carry
    // flag also finds no extensions.
    EXPECT_EQ(out.bx, 0x55AA);
    // Without the request signature there is no answer either.
    EXPECT_TRUE(carry(call({.ax = 0x4100, .bx = 0, .dx = 0x80})));

    for (uint8_t drive : {0x81, 0x82}) {
        // The buffer size is announced correctly before each call, so the refusal comes from the
        // BIOS mode and not from the buffer.
        sim.memory().writeWord(parameters, 30);
        out = call({.ax = 0x4800, .dx = drive, .si = parameters.offset, .ds = parameters.segment});
        EXPECT_TRUE(carry(out));
        EXPECT_EQ(highByte(out.ax), 0x01);
    }
    // Extended transfers need the extensions.
    setPacket(0x10, 1, buffer, 0);
    // Drive 81h still transfers: the missing parameter call does not take the packet functions
    // away.
    EXPECT_FALSE(carry(extended(0x4200, 0x81)));
    EXPECT_EQ(extended(0x4200, 0x82).ax, 0x0100);
    EXPECT_EQ(extended(0x4300, 0x82).ax, 0x0100);
}

TEST_F(DiskServiceTest, ExtendedParametersFillTheThirtyByteBuffer) {
    SimDiskConfig config;
    config.sectorCount = 5000000000;
    config.bytesPerSector = 4096;
    SimDisk disk(config);
    sim.addDisk(disk);
    const FarAddress parameters = sim.memory().allocate(30);
    // The filler makes bytes the service leaves out visible. 5000000000 is 12A05F200h and needs 33
    // bits, so a count written with only 32 would keep EEh in its upper half.
    std::memset(sim.memory().at(parameters), 0xEE, 30);
    // The caller announces the size of its buffer in the first word, so this must follow the
    // memset, which would overwrite it.
    sim.memory().writeWord(parameters, 30);

    const BiosRegisters out =
        call({.ax = 0x4800, .dx = 0x80, .si = parameters.offset, .ds = parameters.segment});
    ASSERT_FALSE(carry(out));
    EXPECT_EQ(highByte(out.ax), 0);
    const uint8_t* p = sim.memory().at(parameters);
    EXPECT_EQ(sim.memory().readWord(parameters), 30);
    uint64_t count = 0;
    // The sector count takes eight bytes from offset 16, and the sector size is the word at offset
    // 24.
    std::memcpy(&count, p + 16, 8);
    EXPECT_EQ(count, 5000000000u);
    EXPECT_EQ(sim.memory().readWord(parameters.plus(24)), 4096);

    // A buffer announced too small for the sector size is refused.
    sim.memory().writeWord(parameters, 16);
    EXPECT_TRUE(
        carry(call({.ax = 0x4800, .dx = 0x80, .si = parameters.offset, .ds = parameters.segment})));
}

TEST_F(DiskServiceTest, ExtendedParametersReportAnOverriddenCountWithItsTopBit) {
    SimDiskConfig config;
    // Bits 63 and 0 are both set, so a count cut to 32 bits, clamped or cleared of its sign bit
    // would not compare equal.
    config.reportedSectorCount = 0x8000000000000001ull;
    SimDisk disk(config);
    sim.addDisk(disk);
    const FarAddress parameters = sim.memory().allocate(30);
    sim.memory().writeWord(parameters, 30);
    ASSERT_FALSE(
        carry(call({.ax = 0x4800, .dx = 0x80, .si = parameters.offset, .ds = parameters.segment})));
    uint64_t count = 0;
    std::memcpy(&count, sim.memory().at(parameters) + 16, 8);
    EXPECT_EQ(count, 0x8000000000000001ull);
}

TEST_F(DiskServiceTest, ExtendedTransfersCarryTheFull64BitSectorNumber) {
    const int64_t sectors = int64_t{1} << 33;
    SimDisk disk(sectors);
    sim.addDisk(disk);
    // Cut to 32 bits this number would be 5, which is why sector 5 is checked below to be
    // untouched.
    const uint64_t first = (uint64_t{1} << 32) + 5;

    fillBuffer(0xA7, 2 * 512);
    setPacket(0x10, 2, buffer, first);
    BiosRegisters out = extended(0x4300, 0x80);
    ASSERT_FALSE(carry(out));
    EXPECT_EQ(out.ax, 0x0000);
    EXPECT_TRUE(disk.holdsOnly(0xA7, static_cast<int64_t>(first), 2));
    EXPECT_TRUE(disk.holdsOnly(0x00, 5, 2));  // not at the truncated 32-bit number
    ASSERT_EQ(disk.accesses().size(), 1u);
    EXPECT_EQ(disk.accesses()[0].first, static_cast<int64_t>(first));
    EXPECT_EQ(disk.accesses()[0].count, 2);
    // Only what was written costs memory.
    EXPECT_LE(disk.storedBytes(), 2u * 16384u);

    // Clearing the buffer does two jobs: the next write puts zeros on the last sector, and the A7h
    // bytes found after the read can only have come from the disk.
    fillBuffer(0, 2 * 512);
    setPacket(0x10, 1, buffer, static_cast<uint64_t>(sectors - 1));
    ASSERT_FALSE(carry(extended(0x4300, 0x80)));
    setPacket(0x10, 2, buffer, first);
    ASSERT_FALSE(carry(extended(0x4200, 0x80)));
    const uint8_t* data = sim.memory().at(buffer);
    EXPECT_TRUE(std::all_of(data, data + 1024, [](uint8_t b) { return b == 0xA7; }));
}

// Malformed packets give status 01h and ranges outside the disk 04h, for reading and writing
// alike.
TEST_F(DiskServiceTest, ExtendedTransfersRefuseBadPacketsAndRanges) {
    SimDisk disk(1000);
    sim.addDisk(disk);
    struct Case {
        const char* what;
        uint8_t size;
        uint8_t count;
        uint64_t first;
        uint16_t ax;
    };
    // The disk ends at sector 999, so two sectors from 999 run one past it. The number with only
    // its top bit set would be negative as a signed value and could slip through a plain
    // comparison with the end.
    const Case cases[] = {
        {"packet size below 10h", 0x0F, 1, 0, 0x0100},
        {"no sectors", 0x10, 0, 0, 0x0100},
        {"past the end", 0x10, 2, 999, 0x0400},
        {"first beyond the end", 0x10, 1, 1000, 0x0400},
        {"top bit set", 0x10, 1, 0x8000000000000000ull, 0x0400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setPacket(c.size, c.count, buffer, c.first);
        for (uint16_t function : {0x4200, 0x4300}) {
            const BiosRegisters out = extended(function, 0x80);
            EXPECT_TRUE(carry(out));
            EXPECT_EQ(out.ax, c.ax);
        }
    }
    // Refusal comes before the transfer: the disk recorded no access for either function in any of
    // the cases.
    EXPECT_TRUE(disk.accesses().empty());
    // A buffer that would run past the end of its segment.
    setPacket(0x10, 1, FarAddress{buffer.segment, 0xFF00}, 0);
    // From offset FF00h only 256 bytes remain in the segment, half a sector. The sector itself is
    // valid, so the buffer is what gets refused.
    EXPECT_EQ(extended(0x4200, 0x80).ax, 0x0900);
}

TEST_F(DiskServiceTest, ChsTransfersAddressTheTranslatedGeometry) {
    SimDisk disk(1000000, 512, BiosMode::chsOnly);  // 992 cylinders, 16 heads, 63 sectors
    sim.addDisk(disk);
    // Cylinder 700 = 2BCh: CH BCh, CL = 5 + (2 << 6) = 85h; head 3.
    const int64_t lba = (700 * 16 + 3) * 63 + 4;
    fillBuffer(0x3C, 3 * 512);
    // AH 03h writes AL = 3 sectors at ES:BX. CHS sectors count from 1, so sector 5 adds 4: (700 *
    // 16 + 3) * 63 + 4 = 705793.
    BiosRegisters out =
        call({.ax = 0x0303, .bx = buffer.offset, .cx = 0xBC85, .dx = 0x0380, .es = buffer.segment});
    ASSERT_FALSE(carry(out));
    // A CHS transfer returns its sector count in AL, whereas an extended write succeeds with AX 0.
    EXPECT_EQ(out.ax, 0x0003);
    EXPECT_TRUE(disk.holdsOnly(0x3C, lba, 3));
    EXPECT_TRUE(disk.holdsOnly(0x00, lba + 3, 1));
    EXPECT_EQ(disk.accesses().back().first, lba);

    // Without this the read check would find the bytes left over from the write.
    fillBuffer(0, 3 * 512);
    out =
        call({.ax = 0x0203, .bx = buffer.offset, .cx = 0xBC85, .dx = 0x0380, .es = buffer.segment});
    ASSERT_FALSE(carry(out));
    EXPECT_EQ(out.ax, 0x0003);
    // The last byte of the third sector shows that the read covered the full count.
    EXPECT_EQ(*sim.memory().at(buffer.plus(3 * 512 - 1)), 0x3C);
}

TEST_F(DiskServiceTest, ChsTransfersFailOutsideTheGeometry) {
    SimDisk disk(1000, 512, BiosMode::extended);  // CHS reaches 1 x 15 x 63 = 945 sectors
    sim.addDisk(disk);
    struct Case {
        const char* what;
        uint16_t ax, cx, dx, expectedAx;
    };
    // CL 41h is sector 1 with bit 6 set, which adds 256 to the cylinder. Heads end at 14, so head
    // 15 fails. Sector 63 of head 14 is number 14 * 63 + 62 = 944, and a second sector from there
    // leaves the CHS range although the disk has 1000.
    const Case cases[] = {
        {"no sectors", 0x0200, 0x0001, 0x0080, 0x0100},
        {"sector 0", 0x0201, 0x0000, 0x0080, 0x0400},
        {"cylinder 256 by the bits in CL", 0x0201, 0x0041, 0x0080, 0x0400},
        {"head beyond", 0x0201, 0x0001, 0x0F80, 0x0400},
        {"cylinder beyond", 0x0201, 0x0101, 0x0080, 0x0400},
        {"runs past the last CHS sector", 0x0202, 0x003F, 0x0E80, 0x0400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BiosRegisters out =
            call({.ax = c.ax, .bx = buffer.offset, .cx = c.cx, .dx = c.dx, .es = buffer.segment});
        EXPECT_TRUE(carry(out));
        EXPECT_EQ(out.ax, c.expectedAx);
    }
    EXPECT_TRUE(disk.accesses().empty());
    // The last sector the geometry reaches still works.
    EXPECT_FALSE(carry(call(
        {.ax = 0x0201, .bx = buffer.offset, .cx = 0x003F, .dx = 0x0E80, .es = buffer.segment})));
    EXPECT_EQ(disk.accesses().back().first, 944);
}

TEST_F(DiskServiceTest, UnknownDrivesAndFunctionsFail) {
    SimDisk disk(1000);
    sim.addDisk(disk);
    // The one disk is 80h, so these are a number below the hard disks, the next free one and the
    // highest.
    for (uint16_t dx : {0x0000, 0x0081, 0x00FF}) {
        for (uint16_t ax : {0x0000, 0x0800, 0x2500, 0x4100}) {
            const BiosRegisters out = call({.ax = ax, .bx = 0x55AA, .dx = dx});
            EXPECT_TRUE(carry(out)) << std::hex << dx << " " << ax;
            EXPECT_EQ(highByte(out.ax), 0x01);
        }
    }
    // The drive exists here, so it is the function that is refused, with the same status 01h.
    EXPECT_EQ(call({.ax = 0x4700, .dx = 0x80}).ax, 0x0100);
    const BiosRegisters out = call({.ax = 0x0000, .dx = 0x80});
    EXPECT_FALSE(carry(out));
    EXPECT_EQ(out.ax, 0);
    // Exactly one reset: those sent to the absent drives above did not reach this disk.
    EXPECT_EQ(disk.resets(), 1);
}

TEST_F(DiskServiceTest, IdentifyLaysOutAtaDataWithSwappedBlankPaddedStrings) {
    SimDiskConfig config;
    config.sectorCount = 1000000;
    config.identity = {"WDC WD1600JS", "WD-123", "10.0"};
    SimDisk disk(config);
    sim.addDisk(disk);
    const FarAddress identify = sim.memory().allocate(512);

    const BiosRegisters out =
        call({.ax = 0x2500, .bx = identify.offset, .dx = 0x80, .es = identify.segment});
    ASSERT_FALSE(carry(out));
    const auto* data = reinterpret_cast<const char*>(sim.memory().at(identify));
    // ATA strings hold two characters per word, the first in the high byte, so in memory each pair
    // is swapped: "WD-123" becomes "DW1-32". The serial number starts at word 10, the firmware at
    // word 23 and the model at word 27, each padded with blanks.
    EXPECT_EQ(std::string(data + 20, 20), "DW1-32" + std::string(14, ' '));
    EXPECT_EQ(std::string(data + 46, 8), "010.    ");
    EXPECT_EQ(std::string(data + 54, 40), "DW CDW6100SJ" + std::string(28, ' '));
    // LBA supported; the 28-bit and 48-bit sector counts.
    EXPECT_EQ(sim.memory().readWord(identify.plus(2 * 49)) & 0x0200, 0x0200);
    // 1000000 is F4240h: word 60 holds the low half 4240h and word 61 the high half 000Fh. Word
    // 100, the lowest of the 48-bit count, is 4240h again.
    EXPECT_EQ(sim.memory().readWord(identify.plus(2 * 60)), 1000000 & 0xFFFF);
    EXPECT_EQ(sim.memory().readWord(identify.plus(2 * 61)), 1000000 >> 16);
    EXPECT_EQ(sim.memory().readWord(identify.plus(2 * 100)), 1000000 & 0xFFFF);
}

TEST_F(DiskServiceTest, IdentifyAnswersWithTheDrivesOwnDataAsItStands) {
    SimDiskConfig config;
    config.sectorCount = 1000000;
    // These strings must not appear in the answer: data supplied as `driveData` takes the place of
    // the layout built from them.
    config.identity = {"NOT THIS", "NOR THIS", "NOR THIS"};
    for (int i = 0; i < 512; ++i) {
        // Neighbouring bytes differ because each is 7 above the one before, modulo 256, so
        // swapping the bytes of a word would be noticed.
        config.identity.driveData.push_back(static_cast<uint8_t>(i * 7 + 3));
    }
    SimDisk disk(config);
    sim.addDisk(disk);
    const FarAddress identify = sim.memory().allocate(512);
    const BiosRegisters out =
        call({.ax = 0x2500, .bx = identify.offset, .dx = 0x80, .es = identify.segment});
    ASSERT_FALSE(carry(out));
    EXPECT_EQ(out.ax, 0);
    EXPECT_EQ(std::memcmp(sim.memory().at(identify), config.identity.driveData.data(), 512), 0);
}

TEST_F(DiskServiceTest, HiddenSectorsAreTheBackendsWhileItsDriveIsOffered) {
    SimDiskConfig config;
    config.hidden = {12345, 678};
    SimDisk hiding(config);
    SimDisk plain(1000);
    // The wrapper has no faults to inject; it is there to show that the hidden counts pass through
    // it from the disk beneath.
    FaultyDisk faulty(hiding, DiskFaults{});
    sim.addDisk(faulty);
    sim.addDisk(plain);
    EXPECT_EQ(sim.hiddenSectors(0x80).byHpa, 12345);
    EXPECT_EQ(sim.hiddenSectors(0x80).byDco, 678);
    EXPECT_EQ(sim.hiddenSectors(0x81).total(), 0);
    EXPECT_EQ(sim.hiddenSectors(0x82).total(), 0);
    EXPECT_EQ(sim.hiddenSectors(0x00).total(), 0);
    // The disk's own configuration is unchanged, but a released drive no longer reports what it
    // hides.
    sim.releaseDisk(0x80);
    EXPECT_EQ(sim.hiddenSectors(0x80).total(), 0);
}

TEST_F(DiskServiceTest, FaultsComeBackAsBiosStatuses) {
    SimDisk disk(1000);
    DiskFaults faults;
    // Fault ranges include both ends, so writes fail on sectors 100 to 109.
    faults.failWrite = {{100, 109}};
    faults.failRead = {{200, 200}};
    faults.corrupt = {{301, 301}};
    faults.failReset = true;
    // This is a whole AX value, so AL comes back too, unlike the other faults, which arrive as a
    // status in AH with AL 0.
    faults.identifyFailureAx = 0x0186;
    FaultyDisk faulty(disk, faults);
    sim.addDisk(faulty);
    // Filled on the disk itself, beneath the fault layer.
    disk.fill(300, 3, 0x11);

    fillBuffer(0xFF, 4 * 512);
    setPacket(0x10, 4, buffer, 97);  // touches sector 100
    BiosRegisters out = extended(0x4300, 0x80);
    EXPECT_TRUE(carry(out));
    EXPECT_EQ(out.ax, 0xCC00);
    // The failure takes in the whole transfer: sectors 97 to 99 have no fault of their own and
    // still stay unwritten.
    EXPECT_TRUE(disk.holdsOnly(0x00, 97, 4));  // nothing reached the disk
    // Sectors 96 to 99 end just before the faulty range, so the same length succeeds.
    setPacket(0x10, 4, buffer, 96);
    EXPECT_FALSE(carry(extended(0x4300, 0x80)));

    setPacket(0x10, 1, buffer, 200);
    out = extended(0x4200, 0x80);
    EXPECT_TRUE(carry(out));
    EXPECT_EQ(out.ax, 0x1000);
    out = call({.ax = 0x0201,
                .bx = buffer.offset,
                .cx = 0x0003,
                .dx = 0x0380,
                .es = buffer.segment});  // LBA (3 * 63) + 2 = 191: no fault there
    EXPECT_FALSE(carry(out));

    setPacket(0x10, 3, buffer, 300);
    ASSERT_FALSE(carry(extended(0x4200, 0x80)));
    const uint8_t* data = sim.memory().at(buffer);
    EXPECT_TRUE(std::all_of(data, data + 512, [](uint8_t b) { return b == 0x11; }));
    // Sector 301 is the second of the three read, bytes 512 to 1023, and not one of its bytes
    // keeps its value.
    EXPECT_TRUE(std::none_of(data + 512, data + 1024, [](uint8_t b) { return b == 0x11; }));
    EXPECT_TRUE(std::all_of(data + 1024, data + 1536, [](uint8_t b) { return b == 0x11; }));
    EXPECT_TRUE(disk.holdsOnly(0x11, 300, 3));  // the disk itself is intact

    out = call({.ax = 0x0000, .dx = 0x80});
    EXPECT_TRUE(carry(out));
    EXPECT_EQ(out.ax, 0x0500);
    out = call({.ax = 0x2500, .bx = buffer.offset, .dx = 0x80, .es = buffer.segment});
    EXPECT_TRUE(carry(out));
    EXPECT_EQ(out.ax, 0x0186);
}

TEST_F(DiskServiceTest, FlushesReturnTheDisksStatusAsABiosCallWould) {
    SimDisk plain(1000);
    SimDisk failing(1000);
    // One disk fails its flush itself and another through the fault wrapper; the caller must see
    // the same CC00h from both.
    failing.failFlushes(bios_status::writeFault);
    SimDisk beneath(1000);
    DiskFaults faults;
    faults.failFlush = true;
    FaultyDisk faulty(beneath, faults);
    sim.addDisk(plain);
    sim.addDisk(failing);
    sim.addDisk(faulty);

    fillBuffer(0x42, 512);
    setPacket(0x10, 1, buffer, 5);
    ASSERT_FALSE(carry(extended(0x4300, 0x80)));
    EXPECT_EQ(sim.flushDisk(0x80), 0x0000);
    // The flush came after the one write.
    EXPECT_EQ(plain.flushes(), std::vector<std::size_t>{1});
    EXPECT_EQ(sim.flushDisk(0x81), 0xCC00);
    EXPECT_EQ(sim.flushDisk(0x82), 0xCC00);
    // The fault does not keep the disk beneath from flushing.
    EXPECT_EQ(beneath.flushes().size(), 1u);
    // No disk was added for 83h, and the flush answers as an interrupt call to an absent drive
    // does.
    EXPECT_EQ(sim.flushDisk(0x83), 0x0100);
}

// A flush fault must surface once for written data: from the flush if there was one, otherwise
// from the release.
TEST(FaultyDisk, AFailingFlushFailsTheReleaseOfWritesThatNoFlushFollowed) {
    const std::vector<uint8_t> data(512, 0x42);
    // One pointer for each of the two one-sector blocks of the run; the single write uses just the
    // first sector.
    const uint8_t* const sources[] = {data.data(), data.data()};
    DiskFaults faults;
    faults.failFlush = true;
    for (const bool asRun : {false, true}) {
        for (const bool flushFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << "run " << asRun << ", flush first " << flushFirst);
            SimDisk disk(1000);
            RunTakingDisk beneath(disk);
            FaultyDisk faulty(beneath, faults);
            ASSERT_EQ(asRun ? faulty.writeBlockRun({0, 1, 2}, sources)
                            : faulty.writeSectors(0, 1, data.data()),
                      bios_status::ok);
            if (flushFirst) {
                EXPECT_EQ(faulty.flush(), bios_status::writeFault);
            }
            // The failed flush has already reported the loss, so the release after it succeeds.
            // Without that flush the release is the last chance to report it.
            EXPECT_EQ(faulty.release(), flushFirst ? bios_status::ok : bios_status::writeFault);
            // The disk beneath is let go even when the release returns an error, and a second
            // release has nothing left to report.
            EXPECT_TRUE(disk.released());
            EXPECT_EQ(faulty.release(), bios_status::ok);
        }
    }
    SimDisk unwritten(1000);
    // Nothing was written, so there is no data a failing flush could lose.
    EXPECT_EQ(FaultyDisk(unwritten, faults).release(), bios_status::ok);
}

// One block of 4 sectors, or a run of 3 such blocks into the caller's memory
// or into the disk's own area, or such a run started and then finished: each
// meets the faults alike.
struct FaultedTransfer {
    const char* name;
    int16_t blockCount;
    // False passes a null target, and the disk then supplies the memory. Started runs take no
    // target and ignore this field.
    bool intoTarget;
    bool started = false;
};

class FaultRules : public ::testing::TestWithParam<FaultedTransfer> {
  protected:
    static constexpr uint16_t blockSectors = 4;
    static constexpr std::size_t sectorBytes = 512;

    // The fill goes straight to the disk, past the fault layer, which would refuse to write sector
    // 1.
    FaultRules() : beneath(disk), faulty(beneath, faults()) {
        disk.fill(0, disk.sectorCount(), 0x33);
    }
    // The three faults lie far enough apart for the test to meet them one at a time, even with
    // runs of 12 sectors.
    static DiskFaults faults() {
        DiskFaults result;
        result.failWrite = {{1, 1}};
        result.failRead = {{50, 50}};
        result.corrupt = {{5, 6}};
        return result;
    }
    DiskRun at(int64_t first) const { return {first, blockSectors, GetParam().blockCount}; }
    // For a started run the status comes from finishRun; the start only hands out a ticket. `data`
    // is needed for the call and has no use after a write.
    uint8_t write(int64_t first, const uint8_t* const* sources) {
        if (!GetParam().started) {
            return faulty.writeBlockRun(at(first), sources);
        }
        const RunTicket ticket = faulty.startWriteRun(at(first), sources);
        uint8_t* data = nullptr;
        return faulty.finishRun(ticket, data);
    }
    // 4 sectors for one block, 12 for a run of three.
    int64_t runSectors() const { return at(0).sectors(); }
    std::size_t runBytes() const { return static_cast<std::size_t>(runSectors()) * sectorBytes; }
    // The run's bytes as read, or empty when the read failed.
    std::vector<uint8_t> read(int64_t first) {
        std::vector<uint8_t> target(runBytes());
        uint8_t* data = nullptr;
        const uint8_t status =
            GetParam().started
                ? faulty.finishRun(faulty.startReadRun(at(first)), data)
                : faulty.readBlockRun(at(first), GetParam().intoTarget ? target.data() : nullptr,
                                      data);
        if (status != bios_status::ok) {
            // Pins the reason for a failure, so that an empty result stands for the injected read
            // fault.
            EXPECT_EQ(status, bios_status::uncorrectableRead);
            return {};
        }
        // Copied because `data` may point into the local `target` or into an area that belongs to
        // the disk.
        return std::vector<uint8_t>(data, data + runBytes());
    }

    // Declaration order matters: each of the next two members is built on the one before. 64
    // sectors are enough for the furthest transfer, 12 sectors from 50.
    SimDisk disk{64};
    RunTakingDisk beneath;
    FaultyDisk faulty;
};

TEST_P(FaultRules, FailAndCorruptWhereTheFaultsSayAndNowhereElse) {
    const std::vector<uint8_t> data(runBytes(), 0x77);
    std::vector<const uint8_t*> sources;
    for (int16_t i = 0; i < GetParam().blockCount; ++i) {
        // Each block has its own source pointer; here they step through one buffer, 2048 bytes
        // apart.
        sources.push_back(data.data() + std::size_t{blockSectors} * sectorBytes * i);
    }
    // A write touching sector 1 fails and reaches nothing; one past it writes.
    EXPECT_EQ(write(0, sources.data()), bios_status::writeFault);
    // Sectors next to the faulty one must stay unwritten too, in the same block and in the other
    // blocks of the run.
    EXPECT_TRUE(disk.holdsOnly(0x33));
    // Sector 8 for one block and 24 for a run: beyond the corrupted sectors 5 and 6 and short of
    // 50, so this data must read back unchanged.
    const int64_t written = 2 * runSectors();
    ASSERT_EQ(write(written, sources.data()), bios_status::ok);
    EXPECT_TRUE(disk.holdsOnly(0x77, written, runSectors()));
    EXPECT_EQ(read(written), data);

    // Sectors 5 and 6 read back altered, every other sector as it is.
    const std::vector<uint8_t> altered = read(blockSectors);
    // Must stop the test: a failed read returns an empty vector, and the loop below would step
    // outside it.
    ASSERT_EQ(altered.size(), runBytes());
    for (int64_t k = 0; k < runSectors(); ++k) {
        const int64_t sector = blockSectors + k;
        const auto begin = altered.begin() + static_cast<std::ptrdiff_t>(k * sectorBytes);
        EXPECT_EQ(std::count(begin, begin + sectorBytes, 0x33),
                  sector == 5 || sector == 6 ? 0 : 512)
            << "sector " << sector;
    }
    // A read touching sector 50 fails; the one just before it does not.
    EXPECT_TRUE(read(50).empty());
    // The last sector read is exactly 50: a run covers 39 to 50, one block 47 to 50. Starting one
    // sector earlier ends at 49 and succeeds.
    EXPECT_TRUE(read(50 - blockSectors * GetParam().blockCount + 1).empty());
    EXPECT_FALSE(read(50 - blockSectors * GetParam().blockCount).empty());
}

// A name becomes part of the test's name, so it must be unique and made of letters and digits.
// Rows that leave out the last field are not started runs.
const FaultedTransfer faultedTransfers[] = {
    {"OneBlock", 1, true},
    {"OneBlockIntoTheDisksArea", 1, false},
    {"ARunIntoTheCallersMemory", 3, true},
    {"ARunIntoTheDisksArea", 3, false},
    {"AStartedRun", 3, false, true},
};

INSTANTIATE_TEST_SUITE_P(Transfers, FaultRules, ::testing::ValuesIn(faultedTransfers),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(DiskServiceTest, AReleasedDriveFailsEveryLaterCallWithoutReachingItsDisk) {
    SimDisk kept(1000);
    SimDisk released(1000);
    sim.addDisk(kept);
    sim.addDisk(released);
    sim.releaseDisk(0x81);
    EXPECT_TRUE(released.released());
    EXPECT_FALSE(kept.released());
    EXPECT_TRUE(sim.diskService().released(0x81));

    setPacket(0x10, 1, buffer, 0);
    for (const uint16_t ax :
         {0x0000, 0x0201, 0x0301, 0x0800, 0x2500, 0x4100, 0x4200, 0x4300, 0x4800}) {
        // Every register is valid for its function, with BX as signature for 41h and as buffer
        // offset otherwise, so the release is the only reason left to fail.
        const BiosRegisters out = call({.ax = ax,
                                        .bx = ax == 0x4100 ? uint16_t{0x55AA} : buffer.offset,
                                        .cx = 0x0001,
                                        .dx = 0x81,
                                        .si = packet.offset,
                                        .ds = packet.segment,
                                        .es = buffer.segment});
        EXPECT_TRUE(carry(out)) << std::hex << ax;
        EXPECT_EQ(out.ax, 0xAA00) << std::hex << ax;
    }
    EXPECT_EQ(sim.flushDisk(0x81), 0xAA00);
    EXPECT_TRUE(released.accesses().empty());
    EXPECT_EQ(released.resets(), 0);
    EXPECT_TRUE(released.flushes().empty());
    // The other drive keeps its number and works on.
    EXPECT_FALSE(carry(extended(0x4200, 0x80)));
    // DL still counts two drives: a released one keeps its place, so the numbers of the others do
    // not shift.
    EXPECT_EQ(call({.ax = 0x0800, .dx = 0x80}).dx & 0xFF, 2);
}

}  // namespace
