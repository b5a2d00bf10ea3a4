/*
 * Checks how a disk's error record and its row on the text screen change as errors are reported
 * one by one. No sweep runs: each test puts a disk and a position into the program's sweep state,
 * calls recordDiskError, and reads back the record, the simulated screen and the console's cursor
 * and colours.
 */
#include "engine/error_register.h"

#include <gtest/gtest.h>

#include <string>

#include "flow/program.h"
#include "platform/sim/sim_platform.h"

namespace {

class ErrorRegisterTest : public ::testing::Test {
  protected:
    ErrorRegisterTest() { program.diskTable.diskCount = 2; }

    // The function under test takes just the program, so the disk and position have to be set in
    // the sweep state before the call.
    void recordAt(int16_t d, int64_t position) {
        program.sweep.currentDisk = d;
        program.sweep.position = position;
        recordDiskError(program);
    }

    SimPlatform sim;
    Program program{sim};
};

int64_t positionOf(int32_t error) {
    return 1000 + error;
}  // error counted from 0

TEST_F(ErrorRegisterTest, KeepsTheFirstFiveAndTheLastFivePositions) {
    // The slot that error 1, 2, ... 16 goes to.
    const int16_t slotOfError[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 5, 6, 7, 8, 9, 5};
    const DiskRecord& disk = program.diskTable.records[0];
    for (int32_t n = 1; n <= 16; ++n) {
        SCOPED_TRACE("after " + std::to_string(n) + " errors");
        recordAt(0, positionOf(n - 1));
        EXPECT_EQ(disk.errorCount, n);
        EXPECT_EQ(disk.errorPositions[slotOfError[n - 1]], positionOf(n - 1));
        if (n <= 10) {
            for (int16_t slot = 0; slot < n; ++slot) {
                EXPECT_EQ(disk.errorPositions[slot], positionOf(slot));
            }
        } else {
            for (int16_t slot = 0; slot < 5; ++slot) {
                EXPECT_EQ(disk.errorPositions[slot], positionOf(slot));
            }
            // The last five, oldest first.
            for (int32_t k = 0; k < 5; ++k) {
                // From the sixth error on, slots 5 to 9 are a ring. After 12 errors the oldest of
                // the last five is error 8, in slot 5 + 12 % 5 = 7.
                EXPECT_EQ(disk.errorPositions[5 + (n + k) % 5], positionOf(n - 5 + k));
            }
        }
    }
}

TEST_F(ErrorRegisterTest, RewritesTheDisksErrorRowAndLeavesTheCursorAfterIt) {
    recordAt(1, 96);
    const std::string line = "Anz. Fehler:          1 @Pos: 000000000096 ";
    EXPECT_EQ(sim.textAt(19, 2, static_cast<int16_t>(line.size())), line);
    for (int16_t column = 2; column <= 44; ++column) {
        EXPECT_EQ(sim.cell(19, column).attribute, 0x0C) << column;
    }
    EXPECT_EQ(program.console.row, 19);
    EXPECT_EQ(program.console.column, 45);
    EXPECT_EQ(program.console.foreground, 12);
    EXPECT_EQ(program.console.background, 0);

    // The position lies beyond 32 bits; cut to that width it would show as 32.
    recordAt(1, 4294967296 + 32);
    EXPECT_EQ(sim.textAt(19, 2, static_cast<int16_t>(line.size())),
              "Anz. Fehler:          2 @Pos: 004294967328 ");
    // Disk 0 keeps its own row and register.
    EXPECT_EQ(sim.rowText(16), std::string(80, ' '));
    EXPECT_EQ(program.diskTable.records[0].errorCount, 0);
    EXPECT_EQ(program.diskTable.records[1].errorPositions[1], 4294967296 + 32);
}

}  // namespace
