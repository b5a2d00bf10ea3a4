#include "operator/sweep_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disks/error_register.h"
#include "platform/sim/sim_platform.h"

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
};

TEST_F(SweepScreenTest, RewritesTheDisksErrorRowAndLeavesTheCursorAfterIt) {
    recordAt(1, 96);
    const std::string line = "Anz. Fehler:          1 @Pos: 000000000096 ";
    EXPECT_EQ(sim.textAt(19, 2, static_cast<int16_t>(line.size())), line);
    for (int16_t column = 2; column <= 44; ++column) {
        EXPECT_EQ(sim.cell(19, column).attribute, 0x0C) << column;
    }
    EXPECT_EQ(console.row, 19);
    EXPECT_EQ(console.column, 45);
    EXPECT_EQ(console.foreground, 12);
    EXPECT_EQ(console.background, 0);

    recordAt(1, 4294967296 + 32);
    EXPECT_EQ(sim.textAt(19, 2, static_cast<int16_t>(line.size())),
              "Anz. Fehler:          2 @Pos: 004294967328 ");
    // Disk 0 keeps its own row and register.
    EXPECT_EQ(sim.rowText(16), std::string(80, ' '));
    EXPECT_EQ(table.records[0].errorCount, 0);
    EXPECT_EQ(table.records[1].errorPositions[1], 4294967296 + 32);
}

TEST_F(SweepScreenTest, HandOversAndErrorsShowTheScreenWhenDueAndTheEndOfASweepAtOnce) {
    MonitorClock clock;
    SweepScreen screen(console, clock);
    screen.handOver({64, 1000, 64 * 512.0, 1000 * 512.0});
    screen.showTransferError(0, 1, 96, 0x0400);
    screen.showVerifyError(0, 2, 128);
    screen.showResetFailure(1, 0x0500);
    screen.handOver({1000, 1000, 1000 * 512.0, 1000 * 512.0, true});
    EXPECT_EQ(sim.screenShows(),
              (std::vector<ScreenShow>{ScreenShow::whenDue, ScreenShow::whenDue,
                                       ScreenShow::whenDue, ScreenShow::whenDue, ScreenShow::now}));
}

}  // namespace
