#include "operator/sweep_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bios/disk_scan.h"
#include "disks/error_register.h"
#include "engine/block_by_block.h"
#include "engine/sweeps.h"
#include "platform/pc/faulty_disk.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"
#include "screen_expectations.h"

namespace {

class SweepScreenTest : public ::testing::Test {
  protected:
    SweepScreenTest() { table.diskCount = 2; }

    // Counts an error of disk d and draws its error row.
    void recordAt(int16_t d, int64_t position) {
        DiskRecord& disk = table.records[d];
        recordDiskError(disk, position);
        drawErrorLine(console, d, disk.errorCount, position);
    }

    SimPlatform sim;
    Console console{sim};
    DiskTable table;
    MonitorClock clock;
    SweepScreen screen{console, clock, table};
};

TEST_F(SweepScreenTest, RewritesTheDisksErrorRowAndLeavesTheCursorAfterIt) {
    recordAt(1, 96);
    const std::string line = "Anz. Fehler:          1 @Pos: 000000000096 ";
    EXPECT_EQ(sim.textAt(19, 2, static_cast<int16_t>(line.size())), line);
    // The text is 43 characters long, so it fills columns 2 to 44 and leaves the cursor on 45,
    // where a code or "VerifyErr" can follow.
    for (int16_t column = 2; column <= 44; ++column) {
        EXPECT_EQ(sim.cell(19, column).attribute, 0x0C) << column;
    }
    EXPECT_EQ(console.row, 19);
    EXPECT_EQ(console.column, 45);
    EXPECT_EQ(console.foreground, 12);
    EXPECT_EQ(console.background, 0);

    // A position beyond 32 bits: 4294967296 + 32 must appear as 004294967328 and not as 32.
    recordAt(1, 4294967296 + 32);
    EXPECT_EQ(sim.textAt(19, 2, static_cast<int16_t>(line.size())),
              "Anz. Fehler:          2 @Pos: 004294967328 ");
    // Disk 0 keeps its own row and register.
    EXPECT_EQ(sim.rowText(16), std::string(80, ' '));
    EXPECT_EQ(table.records[0].errorCount, 0);
    EXPECT_EQ(table.records[1].errorPositions[1], 4294967296 + 32);
}

TEST_F(SweepScreenTest, AFailedTransferShowsItsCodeAndAFailedResetFollowsFromColumn56) {
    screen.showTransferError(1, 1, 32, 0x1000);
    screen.showResetFailure(1, 0x0500);
    const std::string errorLine = "Anz. Fehler:          1 @Pos: 000000000032 Code=1000h";
    const std::string resetLine = "Reset-Fehler Code=0500h";
    EXPECT_EQ(sim.textAt(19, 1, 79),
              " " + errorLine + std::string(55 - 1 - errorLine.size(), ' ') + resetLine + " ");
    for (int16_t column = 2; column <= 54; ++column) {
        EXPECT_EQ(sim.cell(19, column).attribute, 0x0C) << column;
    }
    for (int16_t column = 56; column <= 78; ++column) {
        EXPECT_EQ(sim.cell(19, column).attribute, 0x0E) << column;
    }
    EXPECT_EQ(console.foreground, 14);

    // A failure of the next block rewrites the same place.
    screen.showTransferError(1, 2, 40, 0x1000);
    EXPECT_EQ(sim.textAt(19, 2, static_cast<int16_t>(errorLine.size())),
              "Anz. Fehler:          2 @Pos: 000000000040 Code=1000h");
    EXPECT_EQ(sim.rowText(16), std::string(80, ' '));

    // Without a reset failure the row ends after the code.
    screen.showTransferError(0, 1, 0, 0xCC00);
    EXPECT_EQ(sim.textAt(16, 2, 53), "Anz. Fehler:          1 @Pos: 000000000000 Code=CC00h");
    EXPECT_EQ(sim.textAt(16, 55, 26), std::string(26, ' '));
}

TEST_F(SweepScreenTest, AMismatchIsMarkedAfterTheErrorLine) {
    screen.showTransferError(0, 1, 32, 0x1000);
    // "VerifyErr " is ten characters wide, like "Code=1000h", so it covers the earlier code
    // completely.
    screen.showVerifyError(0, 2, 96);
    expectCells(sim, 16, 2, "Anz. Fehler:          2 @Pos: 000000000096 VerifyErr ", 0x0C);
}

TEST_F(SweepScreenTest, ShowOperationFillsRow3FromColumn23InTheCurrentColour) {
    sim.putCell(3, 80, 'x', 0x07);
    setColour(console, colour::brown, colour::black);
    showOperation(console, "Schreiben (FFh) 1/4 auf Disk 80h");
    // The field is 57 columns wide, 23 to 79. The 32 characters here are padded with 25 blanks,
    // and "kurz" with 53, which wipes the longer text before it. Column 80 is not part of it.
    expectCells(sim, 3, 23, "Schreiben (FFh) 1/4 auf Disk 80h" + std::string(25, ' '), 0x06);
    EXPECT_EQ(sim.cell(3, 80).character, 'x');
    EXPECT_EQ(console.foreground, colour::brown);

    setColour(console, colour::green, colour::black);
    showOperation(console, "kurz");
    expectCells(sim, 3, 23, "kurz" + std::string(53, ' '), 0x02);
}

TEST_F(SweepScreenTest, HandOversAndErrorsShowTheScreenWhenDueAndTheEndOfASweepAtOnce) {
    screen.handOver({64, 1000, 64 * 512.0, 1000 * 512.0});
    screen.showTransferError(0, 1, 96, 0x0400);
    screen.showVerifyError(0, 2, 128);
    screen.showResetFailure(1, 0x0500);
    // The last value marks this hand-over as the end of the sweep, and it is shown at once, so the
    // final state does not wait until the screen is next due.
    screen.handOver({1000, 1000, 1000 * 512.0, 1000 * 512.0, true});
    EXPECT_EQ(sim.screenShows(),
              (std::vector<ScreenShow>{ScreenShow::whenDue, ScreenShow::whenDue,
                                       ScreenShow::whenDue, ScreenShow::whenDue, ScreenShow::now}));
}

// Six disks: the run screen shows the page of the disk at work, and the
// error rows of a page's disks as their records and notes have them.
TEST(SweepScreenPages, ShowThePageOfTheDiskAtWorkAndItsErrorRowsAgain) {
    SimPlatform sim;
    Console console(sim);
    MonitorClock clock;
    DiskTable table;
    table.diskCount = 6;
    for (int16_t d = 0; d < 6; ++d) {
        table.records[d].driveNumber = static_cast<uint16_t>(0x80 + d);
        table.records[d].selected = d != 2;
    }
    SweepScreen screen(console, clock, table);
    const auto error = [&](int16_t d, int64_t position) {
        recordDiskError(table.records[d], position);
        return table.records[d].errorCount;
    };
    SweepOperation operation;
    const auto sweepOn = [&](uint16_t drive) {
        operation.driveNumber = drive;
        screen.showOperation(operation);
    };
    const std::string blank78(78, ' ');

    // Before any disk is at work no page is known: nothing is drawn.
    screen.showResetFailure(5, 0x0500);
    EXPECT_EQ(sim.rowText(19), std::string(80, ' '));
    sweepOn(0x80);
    expectCells(sim, 12, 71, "   1-4/6", 0x05);
    expectCells(sim, 14, 2, "\xFB", 0x0C);
    expectCells(sim, 14, 3, "80h (C:\\)", 0x07);
    expectCells(sim, 20, 2, "\xFA", 0x08);
    screen.showTransferError(1, error(1, 32), 32, 0x1000);
    screen.showResetFailure(1, 0x0400);
    // Disk 5's errors while the first page is shown.
    screen.showVerifyError(5, error(5, 96), 96);
    expectCells(sim, 19, 2, "Anz. Fehler:          1 @Pos: 000000000032 Code=1000h", 0x0C);
    expectCells(sim, 19, 56, "Reset-Fehler Code=0400h", 0x0E);
    expectCells(sim, 25, 2, blank78, 0x07);

    sweepOn(0x85);
    expectCells(sim, 12, 71, "   5-6/6", 0x05);
    expectCells(sim, 14, 2, "\xFB", 0x0C);
    expectCells(sim, 14, 3, "84h (G:\\)", 0x07);
    expectCells(sim, 15, 3, "Modell:", 0x05);
    expectCells(sim, 16, 2, blank78, 0x07);
    expectCells(sim, 17, 3, "85h (H:\\)", 0x07);
    expectCells(sim, 19, 2, "Anz. Fehler:          1 @Pos: 000000000096 VerifyErr ", 0x0C);
    expectCells(sim, 19, 55, " ", 0x07);
    expectCells(sim, 19, 56, "Reset-Fehler Code=0500h", 0x0E);
    for (int16_t row = 20; row <= 25; ++row) {
        expectCells(sim, row, 1, std::string(80, ' '), 0x07);
    }
    // Disk 1's errors while the second page is shown, the latest a mismatch.
    screen.showTransferError(1, error(1, 40), 40, 0x1000);
    screen.showVerifyError(1, error(1, 64), 64);
    expectCells(sim, 19, 2, "Anz. Fehler:          1 @Pos: 000000000096 VerifyErr ", 0x0C);

    // The hand-overs of several disks at once name the one furthest behind;
    // a page stays for two seconds before a hand-over turns it, so that two
    // pages' disks furthest behind by turns do not make it flicker.
    HandOver progress{0, 1000, 0, 6000 * 512.0};
    progress.driveNumber = 0x81;
    sim.setSecondsSinceMidnight(1.9);
    screen.handOver(progress);
    expectCells(sim, 12, 71, "   5-6/6", 0x05);
    sim.setSecondsSinceMidnight(2.0);
    screen.handOver(progress);
    expectCells(sim, 12, 71, "   1-4/6", 0x05);
    expectCells(sim, 16, 2, blank78, 0x07);
    expectCells(sim, 19, 2, "Anz. Fehler:          3 @Pos: 000000000064 VerifyErr ", 0x0C);
    expectCells(sim, 19, 56, "Reset-Fehler Code=0400h", 0x0E);
    expectCells(sim, 22, 2, blank78, 0x07);
    // The page shown stays as it is while its disk is at work.
    sim.putCell(22, 40, 'X', 0x07);
    screen.handOver(progress);
    sweepOn(0x83);
    EXPECT_EQ(sim.cell(22, 40).character, 'X');
    // The monitor draws after the page: its colour stays for the run's end.
    progress.driveNumber = 0x84;
    sim.setSecondsSinceMidnight(4.0);
    screen.handOver(progress);
    expectCells(sim, 14, 3, "84h (G:\\)", 0x07);
    EXPECT_EQ(console.foreground, colour::lightCyan);
}

// The sweeps of a run drawn on the run screen by the real engine.
struct ScreenRun {
    ScreenRun() { EXPECT_TRUE(allocatePatternBank(sim, bank)); }

    void run(const EraseSettings& settings) {
        scanDisks(sim, sim, bank.scanBuffers(), table);
        table.records[0].selected = true;
        runPasses(SweepTools{sim, sim, screen, bank, blockRun, blocks}, pass, table, settings,
                  progress);
    }

    SimPlatform sim;
    Console console{sim};
    MonitorClock clock;
    DiskTable table;
    SweepScreen screen{console, clock, table};
    PatternBank bank;
    PassPlan pass;
    BlockRun blockRun;
    BlockByBlock blocks{sim, screen, bank, table};
    ByteProgress progress;
};

TEST(SweepsOnTheRunScreen, ShowTheirOperationInTheirColour) {
    ScreenRun screen;
    SimDisk disk(10);
    screen.sim.addDisk(disk);
    std::vector<std::pair<std::string, uint8_t>> shown;
    screen.sim.onPoll = [&](SimPlatform& s) {
        shown.emplace_back(s.textAt(3, 23, 48), s.cell(3, 23).attribute);
    };
    // Two passes with one unverified: the first write is followed directly by the second, and only
    // that one is verified. Writes are brown, the verify is green.
    screen.run({2, 1, 1});
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, uint8_t>>{
                         {"Schreiben (FFh) 1/2 auf Disk 80h                ", 0x06},
                         {"Schreiben (00h) 2/2 auf Disk 80h                ", 0x06},
                         {"Pr\x81"
                          "fen 1/1 nach Schr. 2/2 (00h) auf Disk 80h    ",
                          0x02},
                     }));
}

TEST(SweepsOnTheRunScreen, AFailedReadShowsItsCodeAndAMismatchInTheTailIsMarked) {
    ScreenRun screen;
    SimDisk disk(100, 512);
    // The wrapper, not the plain disk, is added to the machine, so that its faults take effect.
    // Sector 40 cannot be read and sector 98 reads back wrong.
    FaultyDisk faultyDisk(disk, DiskFaults{.failRead = {{40, 40}}, .corrupt = {{98, 98}}});
    screen.sim.addDisk(faultyDisk);
    std::vector<std::string> errorRows;
    // Column 45 is where the code or "VerifyErr" follows the error count and position.
    screen.sim.onPoll = [&](SimPlatform& s) { errorRows.push_back(s.textAt(16, 45, 10)); };
    screen.run({1, 0, 1});
    // The damage is in sector 98, but the row names 96, where the tail begins.
    expectCells(screen.sim, 16, 2, "Anz. Fehler:          2 @Pos: 000000000096 VerifyErr ", 0x0C);
    // Write: before block 2 and at the end; verify: before block 2, then
    // after the failed read of block 1, and at the end after the tail.
    EXPECT_EQ(errorRows, (std::vector<std::string>{std::string(10, ' '), std::string(10, ' '),
                                                   "Code=1000h", "VerifyErr "}));
}

}  // namespace
