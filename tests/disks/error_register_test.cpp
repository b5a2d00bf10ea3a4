#include "disks/error_register.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ErrorRegisterTest : public ::testing::Test {
  protected:
    ErrorRegisterTest() { table.diskCount = 2; }

    void recordAt(int16_t d, int64_t position) { recordDiskError(table.records[d], position); }

    DiskTable table;
};

int64_t positionOf(int32_t error) {
    return 1000 + error;
}  // error counted from 0

TEST_F(ErrorRegisterTest, KeepsTheFirstFiveAndTheLastFivePositions) {
    // The slot that error 1, 2, ... 16 goes to.
    const int16_t slotOfError[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 5, 6, 7, 8, 9, 5};
    const DiskRecord& disk = table.records[0];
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
                EXPECT_EQ(disk.errorPositions[5 + (n + k) % 5], positionOf(n - 5 + k));
            }
        }
    }
}

}  // namespace
