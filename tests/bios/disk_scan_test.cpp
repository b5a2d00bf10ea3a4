/*
 * Attaches simulated disks to a simulated PC, runs the scan, and checks the disk table together
 * with the log of BIOS calls. A test adds its disks, and any BIOS answer of its own, before
 * scanning, since both the table rows and the logged calls come from that scan. Drive numbers
 * follow the order of attachment from 80h, which ties a row to its disk as long as no disk is
 * skipped. Some tests check what ends up in a record, others which functions were asked of which
 * drive and with which registers. The decoding of ATA strings is tested on its own, without a
 * machine.
 */
#include "bios/disk_scan.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bios/block_transfer.h"
#include "platform/pc/faulty_disk.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"
#include "scanned_disks.h"

namespace {

// Goes by the stored length, so trailing blanks take part in a comparison.
std::string text(const auto& t) {
    return std::string(t.bytes, t.length);
}
// Needs s to be no longer than width: the difference is unsigned and would wrap round to a huge
// count.
std::string padded(const std::string& s, std::size_t width) {
    return s + std::string(width - s.size(), ' ');
}

class DiskScanTest : public ::testing::Test {
  protected:
    SimDisk& disk(SimDiskConfig config) { return scanned.disk(std::move(config)); }
    SimDisk& disk(int64_t sectors, BiosMode mode = BiosMode::extended) {
        return scanned.disk(sectors, mode);
    }
    void scan() { scanned.scan(); }

    // The functions (AH) of the disk calls made for one drive, in order.
    std::vector<uint8_t> functionsFor(uint8_t drive) const {
        // Lists AH of each call whose DL is the drive. DL names a drive only in calls of the disk
        // interrupt, so other interrupts are left out.
        std::vector<uint8_t> functions;
        for (const SimBiosCall& call : sim.biosCalls()) {
            if (call.interrupt == diskInterrupt && lowByte(call.in.dx) == drive) {
                functions.push_back(highByte(call.in.ax));
            }
        }
        return functions;
    }

    // Answers function 08h itself: failing for the drives in `failing`,
    // otherwise as the disk service does but with DL = `hardDisks`.
    void answerDriveParameters(std::set<uint8_t> failing, uint8_t hardDisks) {
        // The two parameters are captured by copy because the handler runs during the later scan,
        // after this method has returned.
        sim.answerBios = [this, failing, hardDisks](uint8_t interrupt, const BiosRegisters& in,
                                                    BiosRegisters& out) {
            // False leaves the call to the simulator, so functions such as 41h and 48h keep their
            // usual answers.
            if (interrupt != diskInterrupt || highByte(in.ax) != 0x08) {
                return false;
            }
            // The disk service fills all the registers first; only the part under test is changed
            // afterwards.
            sim.diskService().call(in, out);
            if (failing.count(lowByte(in.dx)) != 0) {
                // AH = 01h with the carry flag set is how the BIOS reports a failed call.
                out.ax = 0x0100;
                out.flags |= carryFlag;
            } else {
                // DH, the highest head number, has to survive, as the heads in the record depend
                // on it; only DL, the number of hard disks, is replaced.
                out.dx = makeWord(highByte(out.dx), hardDisks);
            }
            return true;
        };
    }

    // Stays ahead of the two references below, which bind to its members while the fixture is
    // built.
    ScannedDisks scanned;
    SimPlatform& sim = scanned.sim;
    DiskTable& table = scanned.table;
};

// Blanks are part of the identity: the serial number keeps its five leading ones, and the fields
// keep their full widths of 40, 20 and 8 characters. The second disk sets no identity, so the
// simulator's default must show there and nothing of the first disk's answer.
TEST_F(DiskScanTest, KeepsEachDrivesIdentityWithItsOwnBlanks) {
    SimDiskConfig first;
    first.sectorCount = 1000000;
    first.identity = {"WDC WD1600JS-00MHB0", "     WD-WCANM1234567", "02.01C03"};
    disk(first);
    disk(2000000, BiosMode::chsOnly);
    scan();

    ASSERT_EQ(table.diskCount, 2);
    const DiskRecord& wd = table.records[0];
    EXPECT_FALSE(wd.identifyFailed);
    EXPECT_EQ(text(wd.modelText), padded("WDC WD1600JS-00MHB0", 40));
    EXPECT_EQ(text(wd.serialText), "     WD-WCANM1234567");
    EXPECT_EQ(text(wd.firmwareText), "02.01C03");
    EXPECT_EQ(text(table.records[1].modelText), padded("SIM-DISK", 40));
    EXPECT_EQ(text(table.records[1].serialText), padded("SIM0001", 20));
    EXPECT_EQ(text(table.records[1].firmwareText), "1.0     ");
}

// Follows the scan through its choices. With a usable count from function 48h the disk is
// addressed by LBA. Otherwise the size comes from the geometry of function 08h: 1000000 sectors at
// 16 heads and 63 sectors per track give 992 whole cylinders, so 992 * 16 * 63 = 999936 sectors
// are listed and 64 lie beyond the BIOS.
TEST_F(DiskScanTest, EachPathChoosesAddressingSizeAndGeometry) {
    struct Case {
        const char* what;
        int64_t sectors;
        uint16_t bytesPerSector;
        BiosMode mode;
        uint64_t reported;  // 0: the real count
        bool failDriveParameters;
        bool hasExtensions;
        // Expected only in the case that reports 2^63 sectors, a count that does not fit int64_t.
        bool countBeyondReach;
        bool usesLba;
        int64_t sectorCount;
        // What the record shows, which is not always the disk's own value: the 4096-byte disk
        // whose function 48h fails is listed with 512.
        int16_t listedBytesPerSector;
        // All three are -1 when function 08h fails; the disk is still listed if function 48h gave
        // its size.
        int16_t cylinders, heads, sectorsPerTrack;
        // Of the drive's sectors, those the BIOS's answers leave out.
        int64_t beyondBios;
        // AH of the calls for drive 80h, in order. 48h is asked only after 41h has found
        // extensions.
        std::vector<uint8_t> functions;
    };
    // In the case "top bit set" the size falls back to the geometry, 1024 * 255 * 63 = 16450560
    // sectors, while the sector size of 4096 from function 48h is kept.
    const Case cases[] = {
        {"extended",
         1000000,
         512,
         BiosMode::extended,
         0,
         false,
         true,
         false,
         true,
         1000000,
         512,
         992,
         16,
         63,
         0,
         {0x41, 0x48, 0x08, 0x25}},
        {"48h failing",
         1000000,
         4096,
         BiosMode::extendedWithoutParameters,
         0,
         false,
         true,
         false,
         false,
         999936,
         512,
         992,
         16,
         63,
         64,
         {0x41, 0x48, 0x08, 0x25}},
        {"no extensions",
         1000000,
         512,
         BiosMode::chsOnly,
         0,
         false,
         false,
         false,
         false,
         999936,
         512,
         992,
         16,
         63,
         64,
         {0x41, 0x08, 0x25}},
        {"2^31 sectors",
         int64_t{1} << 31,
         512,
         BiosMode::extended,
         0,
         false,
         true,
         false,
         true,
         int64_t{1} << 31,
         512,
         1024,
         255,
         63,
         0,
         {0x41, 0x48, 0x08, 0x25}},
        {"top bit set",
         int64_t{1} << 31,
         4096,
         BiosMode::extended,
         uint64_t{1} << 63,
         false,
         true,
         true,
         false,
         16450560,
         4096,
         1024,
         255,
         63,
         (int64_t{1} << 31) - 16450560,
         {0x41, 0x48, 0x08, 0x25}},
        {"08h failing",
         1000000,
         512,
         BiosMode::extended,
         0,
         true,
         true,
         false,
         true,
         1000000,
         512,
         -1,
         -1,
         -1,
         0,
         {0x41, 0x48, 0x08, 0x25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A machine of its own for each case, since the fixture's would keep the disks and calls
        // of the cases before.
        ScannedDisks machine;
        SimDiskConfig config;
        config.sectorCount = c.sectors;
        config.bytesPerSector = c.bytesPerSector;
        config.mode = c.mode;
        if (c.reported != 0) {
            config.reportedSectorCount = c.reported;
        }
        machine.disk(config);
        if (c.failDriveParameters) {
            machine.sim.answerBios = [](uint8_t interrupt, const BiosRegisters& in,
                                        BiosRegisters& out) {
                if (interrupt != diskInterrupt || in.ax != 0x0800) {
                    return false;
                }
                // The other registers come back as they were sent, so the scan can tell the
                // failure only by the carry flag and AX.
                out = in;
                out.ax = 0x0100;
                out.flags = carryFlag;
                return true;
            };
        }
        machine.scan();

        ASSERT_EQ(machine.table.diskCount, 1);
        const DiskRecord& record = machine.table.records[0];
        EXPECT_EQ(record.hasExtensions, c.hasExtensions);
        EXPECT_EQ(record.extensionsVersion, c.hasExtensions ? 0x30 : 0);
        EXPECT_EQ(record.countBeyondReach, c.countBeyondReach);
        EXPECT_EQ(record.usesLba, c.usesLba);
        EXPECT_EQ(record.sectorCount, c.sectorCount);
        EXPECT_EQ(record.bytesPerSector, c.listedBytesPerSector);
        EXPECT_EQ(record.cylinders, c.cylinders);
        EXPECT_EQ(record.heads, c.heads);
        EXPECT_EQ(record.sectorsPerTrack, c.sectorsPerTrack);
        EXPECT_EQ(record.beyondBios, c.beyondBios);
        EXPECT_EQ(record.driveNumber, 0x80);
        EXPECT_FALSE(record.selected);

        std::vector<uint8_t> functions;
        for (const SimBiosCall& call : machine.sim.biosCalls()) {
            // The scan goes on to ask the higher drive numbers too; their calls are not part of
            // the expected list.
            if (lowByte(call.in.dx) == 0x80) {
                functions.push_back(highByte(call.in.ax));
            }
        }
        EXPECT_EQ(functions, c.functions);
    }
}

// The only disk is drive 80h, the first one probed, so the first four calls are its 41h, 48h, 08h
// and 25h.
TEST_F(DiskScanTest, CallsSetTheRegistersEachFunctionReads) {
    disk(1000000);
    scan();
    const auto& calls = sim.biosCalls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].in.ax, 0x4100);
    // Function 41h requires this signature in BX on entry.
    EXPECT_EQ(calls[0].in.bx, 0x55AA);
    EXPECT_EQ(calls[0].in.dx, 0x0080);
    EXPECT_EQ(calls[1].in.ax, 0x4800);
    EXPECT_EQ(calls[1].in.dx, 0x0080);
    // Function 48h writes its answer to DS:SI, while 25h below writes to ES:BX, so each needs its
    // own register pair.
    EXPECT_EQ(calls[1].in.ds, scanned.buffers.driveParameters.segment);
    EXPECT_EQ(calls[1].in.si, scanned.buffers.driveParameters.offset);
    EXPECT_EQ(calls[2].in.ax, 0x0800);
    EXPECT_EQ(calls[2].in.bx, 0);
    EXPECT_EQ(calls[2].in.dx, 0x0080);
    EXPECT_EQ(calls[2].in.es, 0);
    EXPECT_EQ(calls[2].in.di, 0);
    EXPECT_EQ(calls[3].in.ax, 0x2500);
    EXPECT_EQ(calls[3].in.dx, 0x0080);
    EXPECT_EQ(calls[3].in.es, scanned.buffers.identifyData.segment);
    EXPECT_EQ(calls[3].in.bx, scanned.buffers.identifyData.offset);
    // A carry flag set on entry could come back from a BIOS that leaves it alone and be taken for
    // a failure.
    for (const SimBiosCall& call : calls) {
        EXPECT_EQ(call.in.flags, 0);
    }
}

// 2^31 is the first count that no longer fits a signed 32-bit number. Writing the last 32 sectors
// shows that the high positions reach the disk uncut.
TEST_F(DiskScanTest, AHugeDiskIsListedWholeAndErasedThroughExtendedCalls) {
    const int64_t sectors = int64_t{1} << 31;
    SimDisk& huge = disk(sectors);
    scan();
    const DiskRecord& record = table.records[0];
    EXPECT_EQ(record.sectorCount, sectors);
    EXPECT_TRUE(record.usesLba);

    const FarAddress buffer = sim.allocateConventional(blockBytes);
    const FarAddress packet = sim.allocateConventional(diskAddressPacketBytes);
    sim.fillFar(buffer, 0xFF, blockBytes);
    const BiosStatus status =
        transferBlock(sim, record, packet, {TransferDirection::write, sectors - 32, 32, buffer});
    EXPECT_FALSE(status.failed);
    EXPECT_EQ(highByte(sim.biosCalls().back().in.ax), 0x43);
    EXPECT_TRUE(huge.holdsOnly(0xFF, sectors - 32, 32));
    // The 32 sectors written are 16384 bytes. The limit of twice that shows that the simulated
    // disk stores only what was written, not its full 2^31 sectors.
    EXPECT_LE(huge.storedBytes(), 2u * 16384u);
}

// A drive is counted when its number less 80h is below the DL of function 08h. With DL = 2 that
// holds for 81h (1) but not for 82h (2); for 80h the call fails before any count is known.
TEST_F(DiskScanTest, TheBiosHardDiskCountIsTheLatestGeometryAnswers) {
    disk(1000000);
    disk(1000000);
    disk(1000000);
    // 80h: no geometry yet; 81h: inside the BIOS's count of two; 82h: beyond it.
    answerDriveParameters({0x80}, 2);
    scan();
    ASSERT_EQ(table.diskCount, 3);
    EXPECT_FALSE(table.records[0].countedByBios);
    EXPECT_EQ(table.records[0].heads, -1);
    EXPECT_TRUE(table.records[1].countedByBios);
    EXPECT_FALSE(table.records[2].countedByBios);
}

// A skipped disk takes no row but keeps its drive number, so from there on row and drive number
// part: row 1 holds 82h, not 81h.
TEST_F(DiskScanTest, SkipsADiskWithoutSize) {
    disk(1000000);
    disk(0, BiosMode::chsOnly);  // neither extensions nor geometry
    for (int i = 0; i < 4; ++i) {
        disk(1000000 + i * 1008);
    }
    scan();
    ASSERT_EQ(table.diskCount, 5);
    const uint16_t drives[] = {0x80, 0x82, 0x83, 0x84, 0x85};
    for (int16_t d = 0; d < 5; ++d) {
        EXPECT_EQ(table.records[d].driveNumber, drives[d]);
    }
    // Without a size the scan stops asking: the identify call 25h is never made for this drive.
    EXPECT_EQ(functionsFor(0x81), (std::vector<uint8_t>{0x41, 0x08}));
}

// The seventeenth disk, at 90h, finds the table full and must not even be probed. Each disk is
// 1008 sectors larger than the one before, so its size shows that the row belongs to it.
TEST_F(DiskScanTest, ListsSixteenDisksAndAsksNoDriveAfterThem) {
    for (int i = 0; i < 17; ++i) {
        disk(1000000 + i * 1008);
    }
    scan();
    ASSERT_EQ(table.diskCount, 16);
    for (int16_t d = 0; d < 16; ++d) {
        EXPECT_EQ(table.records[d].driveNumber, 0x80 + d);
        EXPECT_EQ(table.records[d].sectorCount, 1000000 + d * 1008);
        EXPECT_TRUE(table.records[d].countedByBios) << d;
    }
    // Shows that the sixteenth drive was really asked, so the limit below is not met by a scan
    // that stopped early.
    EXPECT_FALSE(functionsFor(0x8F).empty());
    for (const SimBiosCall& call : sim.biosCalls()) {
        EXPECT_LT(lowByte(call.in.dx), 0x90) << "function " << int{highByte(call.in.ax)};
    }
}

TEST_F(DiskScanTest, ProbesEveryDriveNumberUpToFFhAndShowsNothing) {
    scan();
    EXPECT_EQ(table.diskCount, 0);
    std::set<uint16_t> probed;
    for (const SimBiosCall& call : sim.biosCalls()) {
        probed.insert(call.in.dx);
    }
    // 128 different values with 80h as the lowest and FFh as the highest leave no number out.
    EXPECT_EQ(probed.size(), 128u);
    EXPECT_EQ(*probed.begin(), 0x80);
    EXPECT_EQ(*probed.rbegin(), 0xFF);
    for (int16_t row = 1; row <= screenRows; ++row) {
        EXPECT_EQ(sim.rowText(row), std::string(80, ' ')) << row;
    }
}

// The whole AX is kept, AL included. The disk stays in the table, and its texts are empty rather
// than filled with blanks.
TEST_F(DiskScanTest, AFailingIdentifyKeepsTheAxItFailedWith) {
    SimDisk inner(1000000);
    DiskFaults faults;
    faults.identifyFailureAx = 0x0186;
    FaultyDisk faulty(inner, faults);
    sim.addDisk(faulty);
    scan();
    const DiskRecord& record = table.records[0];
    EXPECT_TRUE(record.identifyFailed);
    EXPECT_EQ(record.identifyFailureAx, 0x0186);
    EXPECT_EQ(text(record.firmwareText), "");
    EXPECT_EQ(text(record.modelText), "");
    EXPECT_EQ(text(record.serialText), "");
}

// The disks are attached in the order of the cases, so row d belongs to cases[d]. The third case
// shows that the bound itself is still accepted.
TEST_F(DiskScanTest, RecordsTheSectorsEachDriveHides) {
    struct Case {
        HiddenSectors told;
        HiddenSectors recorded;
    };
    const Case cases[] = {
        {{12345, 0}, {12345, 0}},
        {{}, {}},
        {{maxHiddenSectors, maxHiddenSectors}, {maxHiddenSectors, maxHiddenSectors}},
        // More than a drive can address is bounded; a negative count is none.
        {{-7, INT64_MAX}, {0, maxHiddenSectors}},
    };
    for (const Case& c : cases) {
        SimDiskConfig config;
        config.sectorCount = 1000000;
        config.hidden = c.told;
        disk(config);
    }
    scan();
    ASSERT_EQ(table.diskCount, 4);
    for (int16_t d = 0; d < 4; ++d) {
        SCOPED_TRACE("disk " + std::to_string(d));
        EXPECT_EQ(table.records[d].hidden.byHpa, cases[d].recorded.byHpa);
        EXPECT_EQ(table.records[d].hidden.byDco, cases[d].recorded.byDco);
    }
}

// ATA strings hold the two characters of each 16-bit word in swapped order. In "BADCE" the E has
// no partner and is dropped; in " A B" the blanks are swapped like any character, and the last one
// is kept.
TEST(DecodeAtaString, SwapsEachPairAndDropsAnOddLastByte) {
    EXPECT_EQ(text(decodeAtaString("BADC")), "ABCD");
    EXPECT_EQ(text(decodeAtaString("BADCE")), "ABCD");
    EXPECT_EQ(text(decodeAtaString(" A B")), "A B ");
    EXPECT_EQ(text(decodeAtaString("")), "");
}

}  // namespace
