#include "bios/disk_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bios/block_transfer.h"
#include "flow/main_flow.h"
#include "flow/program.h"
#include "platform/pc/faulty_disk.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"

namespace {

std::string text(const auto& t) {
    return std::string(t.bytes, t.length);
}
std::string padded(const std::string& s, std::size_t width) {
    return s + std::string(width - s.size(), ' ');
}

class DiskScanTest : public ::testing::Test {
  protected:
    SimDisk& disk(SimDiskConfig config) {
        disks.push_back(std::make_unique<SimDisk>(std::move(config)));
        sim.addDisk(*disks.back());
        return *disks.back();
    }
    SimDisk& disk(int64_t sectors, BiosMode mode = BiosMode::extended) {
        SimDiskConfig config;
        config.sectorCount = sectors;
        config.mode = mode;
        return disk(config);
    }

    void scan() {
        ASSERT_TRUE(startUp(program));
        sim.clearBiosCalls();
        findDisks(program);
    }

    // The functions (AH) of the disk calls made for one drive, in order.
    std::vector<uint8_t> functionsFor(uint8_t drive) const {
        std::vector<uint8_t> functions;
        for (const SimBiosCall& call : sim.biosCalls()) {
            if (call.interrupt == diskInterrupt && lowByte(call.in.dx) == drive) {
                functions.push_back(highByte(call.in.ax));
            }
        }
        return functions;
    }

    void expectAttributes(int16_t row, int16_t first, int16_t last, uint8_t attribute) const {
        for (int16_t column = first; column <= last; ++column) {
            EXPECT_EQ(sim.cell(row, column).attribute, attribute)
                << "row " << row << ", column " << column;
        }
    }

    // Answers function 08h itself: failing for the drives in `failing`,
    // otherwise as the disk service does but with DL = `hardDisks`.
    void answerDriveParameters(std::set<uint8_t> failing, uint8_t hardDisks) {
        sim.answerBios = [this, failing, hardDisks](uint8_t interrupt, const BiosRegisters& in,
                                                    BiosRegisters& out) {
            if (interrupt != diskInterrupt || highByte(in.ax) != 0x08) {
                return false;
            }
            sim.diskService().call(in, out);
            if (failing.count(lowByte(in.dx)) != 0) {
                out.ax = 0x0100;
                out.flags |= carryFlag;
            } else {
                out.dx = makeWord(highByte(out.dx), hardDisks);
            }
            return true;
        };
    }

    SimPlatform sim;
    Program program{sim};
    std::vector<std::unique_ptr<SimDisk>> disks;
};

TEST_F(DiskScanTest, StartUpListsTheDisksRowByRow) {
    SimDiskConfig first;
    first.sectorCount = 1000000;
    first.identity = {"WDC WD1600JS-00MHB0", "     WD-WCANM1234567", "02.01C03"};
    disk(first);
    disk(2000000, BiosMode::chsOnly);
    SimDiskConfig third;
    third.sectorCount = 312581808;
    third.identity = {"ST3160812AS", "5LS1ABCD", "3.AAH"};
    disk(third);
    scan();

    ASSERT_EQ(program.diskTable.diskCount, 3);
    struct Rows {
        std::string first;
        std::string second;
    };
    const Rows rows[] = {
        {"80h (C:\\) LBA30h        1000000      512   992/16/63       0.477 GB 02.01C03",
         "Modell:" + padded("WDC WD1600JS-00MHB0", 40) + " Serienr.:     WD-WCANM1234567"},
        {"81h (D:\\) OLDCHS        1999872      512   992/32/63       0.954 GB 1.0     ",
         "Modell:" + padded("SIM-DISK", 40) + " Serienr.:" + padded("SIM0001", 20)},
        {"82h (E:\\) LBA30h      312581808      512   1024/255/63   149.051 GB 3.AAH   ",
         "Modell:" + padded("ST3160812AS", 40) + " Serienr.:" + padded("5LS1ABCD", 20)},
    };
    for (int16_t d = 0; d < 3; ++d) {
        SCOPED_TRACE("disk " + std::to_string(d));
        const auto row = static_cast<int16_t>(3 * d + 14);
        EXPECT_EQ(sim.rowText(row), " \xFA" + rows[d].first + "  ");
        EXPECT_EQ(sim.rowText(row + 1), "  " + rows[d].second + " ");
        expectAttributes(row, 2, 2, 0x08);
        expectAttributes(row, 3, 78, 0x0F);
        expectAttributes(row + 1, 3, 9, 0x05);
        expectAttributes(row + 1, 10, 49, 0x0F);
        expectAttributes(row + 1, 50, 59, 0x05);
        expectAttributes(row + 1, 60, 79, 0x0F);
        EXPECT_EQ(sim.rowText(row + 2), std::string(80, ' '));
    }
    EXPECT_EQ(sim.rowText(23), std::string(80, ' '));
    // The drive's own blanks stay.
    EXPECT_EQ(text(program.diskTable.records[0].serialText), "     WD-WCANM1234567");
    EXPECT_EQ(text(program.diskTable.records[1].modelText), padded("SIM-DISK", 40));
}

TEST_F(DiskScanTest, EachPathChoosesAddressingSizeAndTexts) {
    struct Case {
        const char* what;
        int64_t sectors;
        uint16_t bytesPerSector;
        BiosMode mode;
        uint64_t reported;  // 0: the real count
        bool failDriveParameters;
        const char* modeText;
        bool usesLba;
        int64_t sectorCount;
        int16_t listedBytesPerSector;
        int16_t heads, sectorsPerTrack;
        const char* chsText;
        std::vector<uint8_t> functions;
    };
    const Case cases[] = {
        {"extended",
         1000000,
         512,
         BiosMode::extended,
         0,
         false,
         "LBA30h",
         true,
         1000000,
         512,
         16,
         63,
         "992/16/63",
         {0x41, 0x48, 0x08, 0x25}},
        {"48h failing",
         1000000,
         4096,
         BiosMode::extendedWithoutParameters,
         0,
         false,
         "LBA30h",
         false,
         999936,
         512,
         16,
         63,
         "992/16/63",
         {0x41, 0x48, 0x08, 0x25}},
        {"no extensions",
         1000000,
         512,
         BiosMode::chsOnly,
         0,
         false,
         "OLDCHS",
         false,
         999936,
         512,
         16,
         63,
         "992/16/63",
         {0x41, 0x08, 0x25}},
        {"2^31 sectors",
         int64_t{1} << 31,
         512,
         BiosMode::extended,
         0,
         false,
         "LBA30h",
         true,
         int64_t{1} << 31,
         512,
         255,
         63,
         "1024/255/63",
         {0x41, 0x48, 0x08, 0x25}},
        {"top bit set",
         int64_t{1} << 31,
         4096,
         BiosMode::extended,
         uint64_t{1} << 63,
         false,
         "TOOBIG",
         false,
         16450560,
         4096,
         255,
         63,
         "1024/255/63",
         {0x41, 0x48, 0x08, 0x25}},
        {"08h failing",
         1000000,
         512,
         BiosMode::extended,
         0,
         true,
         "LBA30h",
         true,
         1000000,
         512,
         -1,
         -1,
         "?/?/?",
         {0x41, 0x48, 0x08, 0x25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimPlatform machine;
        Program scanned(machine);
        ASSERT_TRUE(startUp(scanned));
        SimDiskConfig config;
        config.sectorCount = c.sectors;
        config.bytesPerSector = c.bytesPerSector;
        config.mode = c.mode;
        if (c.reported != 0) {
            config.reportedSectorCount = c.reported;
        }
        SimDisk simDisk(config);
        machine.addDisk(simDisk);
        if (c.failDriveParameters) {
            machine.answerBios = [](uint8_t interrupt, const BiosRegisters& in,
                                    BiosRegisters& out) {
                if (interrupt != diskInterrupt || in.ax != 0x0800) {
                    return false;
                }
                out = in;
                out.ax = 0x0100;
                out.flags = carryFlag;
                return true;
            };
        }
        machine.clearBiosCalls();
        findDisks(scanned);

        ASSERT_EQ(scanned.diskTable.diskCount, 1);
        const DiskRecord& record = scanned.diskTable.records[0];
        EXPECT_EQ(text(record.modeText), c.modeText);
        EXPECT_EQ(record.usesLba, c.usesLba);
        EXPECT_EQ(record.sectorCount, c.sectorCount);
        EXPECT_EQ(record.bytesPerSector, c.listedBytesPerSector);
        EXPECT_EQ(record.heads, c.heads);
        EXPECT_EQ(record.sectorsPerTrack, c.sectorsPerTrack);
        EXPECT_EQ(text(record.chsText), c.chsText);
        EXPECT_EQ(record.driveNumber, 0x80);
        EXPECT_FALSE(record.selected);

        std::vector<uint8_t> functions;
        for (const SimBiosCall& call : machine.biosCalls()) {
            if (lowByte(call.in.dx) == 0x80) {
                functions.push_back(highByte(call.in.ax));
            }
        }
        EXPECT_EQ(functions, c.functions);
    }
}

TEST_F(DiskScanTest, CallsSetTheRegistersEachFunctionReads) {
    disk(1000000);
    scan();
    const auto& calls = sim.biosCalls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].in.ax, 0x4100);
    EXPECT_EQ(calls[0].in.bx, 0x55AA);
    EXPECT_EQ(calls[0].in.dx, 0x0080);
    EXPECT_EQ(calls[1].in.ax, 0x4800);
    EXPECT_EQ(calls[1].in.dx, 0x0080);
    EXPECT_EQ(calls[1].in.ds, program.bank.driveParameters.segment);
    EXPECT_EQ(calls[1].in.si, program.bank.driveParameters.offset);
    EXPECT_EQ(calls[2].in.ax, 0x0800);
    EXPECT_EQ(calls[2].in.bx, 0);
    EXPECT_EQ(calls[2].in.dx, 0x0080);
    EXPECT_EQ(calls[2].in.es, 0);
    EXPECT_EQ(calls[2].in.di, 0);
    EXPECT_EQ(calls[3].in.ax, 0x2500);
    EXPECT_EQ(calls[3].in.dx, 0x0080);
    EXPECT_EQ(calls[3].in.es, program.bank.identifyData.segment);
    EXPECT_EQ(calls[3].in.bx, program.bank.identifyData.offset);
    for (const SimBiosCall& call : calls) {
        EXPECT_EQ(call.in.flags, 0);
    }
}

TEST_F(DiskScanTest, AHugeDiskIsListedWholeAndErasedThroughExtendedCalls) {
    const int64_t sectors = int64_t{1} << 31;
    SimDisk& huge = disk(sectors);
    scan();
    EXPECT_EQ(sim.textAt(14, 13, 58), "LBA30h     2147483648      512   1024/255/63  1024.000 GB ");

    sim.fillFar(program.bank.buffers[0], 0xFF, blockBytes);
    const BiosStatus status =
        transferBlock(sim, program.diskTable.records[0], program.bank.diskAddressPacket,
                      {writeFunction, sectors - 32, 32, program.bank.buffers[0]});
    EXPECT_FALSE(status.failed);
    EXPECT_EQ(highByte(sim.biosCalls().back().in.ax), 0x43);
    EXPECT_TRUE(huge.holdsOnly(0xFF, sectors - 32, 32));
    EXPECT_LE(huge.storedBytes(), 2u * 16384u);
}

TEST_F(DiskScanTest, UnknownGeometryIsPaddedAndGreyBeforeAnyGeometryAnswered) {
    disk(1000000);
    disk(1000000);
    disk(1000000);
    // 80h: no geometry yet, so grey; 81h: inside the BIOS's count of two;
    // 82h: beyond it.
    answerDriveParameters({0x80}, 2);
    scan();
    ASSERT_EQ(program.diskTable.diskCount, 3);
    EXPECT_EQ(sim.textAt(14, 46, 11), "?/?/?      ");
    EXPECT_EQ(sim.textAt(14, 57, 14), "     0.477 GB ");
    expectAttributes(14, 3, 78, 0x07);
    expectAttributes(15, 10, 49, 0x07);
    expectAttributes(15, 3, 9, 0x05);
    expectAttributes(17, 3, 78, 0x0F);
    expectAttributes(20, 3, 78, 0x07);
    expectAttributes(21, 60, 79, 0x07);
}

TEST_F(DiskScanTest, SkipsADiskWithoutSizeAndStopsAfterFour) {
    disk(1000000);
    disk(0, BiosMode::chsOnly);  // neither extensions nor geometry
    for (int i = 0; i < 4; ++i) {
        disk(1000000 + i * 1008);
    }
    scan();
    ASSERT_EQ(program.diskTable.diskCount, 4);
    const uint16_t drives[] = {0x80, 0x82, 0x83, 0x84};
    for (int16_t d = 0; d < 4; ++d) {
        EXPECT_EQ(program.diskTable.records[d].driveNumber, drives[d]);
    }
    EXPECT_EQ(sim.textAt(17, 2, 10),
              "\xFA"
              "82h (D:\\)");
    EXPECT_EQ(sim.textAt(23, 3, 9), "84h (F:\\)");
    EXPECT_EQ(functionsFor(0x81), (std::vector<uint8_t>{0x41, 0x08}));
    EXPECT_TRUE(functionsFor(0x85).empty());
}

TEST_F(DiskScanTest, ProbesEveryDriveNumberUpToFFh) {
    scan();
    EXPECT_EQ(program.diskTable.diskCount, 0);
    std::set<uint16_t> probed;
    for (const SimBiosCall& call : sim.biosCalls()) {
        probed.insert(call.in.dx);
    }
    EXPECT_EQ(probed.size(), 128u);
    EXPECT_EQ(*probed.begin(), 0x80);
    EXPECT_EQ(*probed.rbegin(), 0xFF);
    EXPECT_EQ(sim.rowText(14), std::string(80, ' '));
}

TEST_F(DiskScanTest, FailingIdentifyShowsTheAxInTheModelText) {
    SimDisk inner(1000000);
    DiskFaults faults;
    faults.identifyFailureAx = 0x0186;
    FaultyDisk faulty(inner, faults);
    sim.addDisk(faulty);
    scan();
    const DiskRecord& record = program.diskTable.records[0];
    EXPECT_EQ(text(record.firmwareText), "<unbek.>");
    EXPECT_EQ(text(record.modelText), " <unbekannt; IBM-PC noetig! Code=0186h> ");
    EXPECT_EQ(text(record.serialText), " <unbekannt>        ");
    EXPECT_EQ(sim.textAt(14, 71, 8), "<unbek.>");
    EXPECT_EQ(sim.textAt(15, 3, 77),
              "Modell: <unbekannt; IBM-PC noetig! Code=0186h>  Serienr.: <unbekannt>        ");
}

TEST_F(DiskScanTest, HiddenSectorsAreRecordedAndWarnedOfOnTheDisksThirdRow) {
    struct Case {
        HiddenSectors told;
        HiddenSectors recorded;
        std::string note;  // on row 3d+16 from column 2
    };
    const std::string notErased = " verborgen, werden nicht gel\x94scht";
    const Case cases[] = {
        {{12345, 0}, {12345, 0}, "Achtung: 12345 Sektoren von HPA" + notErased},
        {{}, {}, ""},
        // The most an ATA drive can hide by both: the widest note, through column 79.
        {{maxHiddenSectors, maxHiddenSectors},
         {maxHiddenSectors, maxHiddenSectors},
         "Achtung: 562949953421312 Sektoren von HPA+DCO" + notErased},
        // More than a drive can address is bounded; a negative count is none.
        {{-7, INT64_MAX},
         {0, maxHiddenSectors},
         "Achtung: 281474976710656 Sektoren von DCO" + notErased},
    };
    for (const Case& c : cases) {
        SimDiskConfig config;
        config.sectorCount = 1000000;
        config.hidden = c.told;
        disk(config);
    }
    scan();
    ASSERT_EQ(program.diskTable.diskCount, 4);
    for (int16_t d = 0; d < 4; ++d) {
        SCOPED_TRACE("disk " + std::to_string(d));
        const Case& c = cases[d];
        const DiskRecord& record = program.diskTable.records[d];
        EXPECT_EQ(record.hidden.byHpa, c.recorded.byHpa);
        EXPECT_EQ(record.hidden.byDco, c.recorded.byDco);
        const auto row = static_cast<int16_t>(3 * d + 16);
        ASSERT_LE(c.note.size(), 78u);
        EXPECT_EQ(sim.rowText(row), " " + padded(c.note, 79));
        expectAttributes(row, 2, static_cast<int16_t>(1 + c.note.size()), 0x0C);
        expectAttributes(row, static_cast<int16_t>(2 + c.note.size()), 80, 0x07);
        // The list rows above are as without hidden sectors.
        EXPECT_EQ(sim.textAt(row - 2, 2, 10),
                  "\xFA"
                  "8" +
                      std::to_string(d) + "h (" + driveLetter(d) + ":\\)");
        EXPECT_EQ(sim.textAt(row - 1, 3, 7), "Modell:");
    }
    // The colour the list leaves is that of the last selection mark.
    EXPECT_EQ(program.console.foreground, colour::darkGrey);
}

TEST(DecodeAtaString, SwapsEachPairAndDropsAnOddLastByte) {
    EXPECT_EQ(text(decodeAtaString("BADC")), "ABCD");
    EXPECT_EQ(text(decodeAtaString("BADCE")), "ABCD");
    EXPECT_EQ(text(decodeAtaString(" A B")), "A B ");
    EXPECT_EQ(text(decodeAtaString("")), "");
}

}  // namespace
