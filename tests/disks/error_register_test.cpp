/*
 * Checks how recordDiskError counts errors and picks a slot for each position. The count before
 * the error selects the slot, so tests reach a given state either by recording errors one after
 * another or by setting errorCount directly.
 */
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

// Starts at 1000 so that a recorded position cannot be mistaken for a slot that is still zero.
int64_t positionOf(int32_t error) {
    return 1000 + error;
}  // error counted from 0

// Slots 0 to 4 are written once and then kept; slots 5 to 9 form a ring. After 12 errors the
// oldest of the last five is in slot 5 + 12 % 5 = 7, followed by slots 8, 9, 5 and 6.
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

// A count kept in 32 signed bits would turn negative past 2^31, and its negative remainder would
// give a slot below 5. At the largest 64-bit value the count stops, but the position is still
// stored.
TEST_F(ErrorRegisterTest, CountsPast32BitsAndKeepsItsSlotsInsideTheRegister) {
    struct Case {
        const char* name;
        int64_t countBefore;
        int64_t countAfter;
        int16_t slot;  // where the error goes
    };
    constexpr int64_t largest = 0x7FFFFFFFFFFFFFFF;
    const Case cases[] = {
        {"the last count of 31 bits", 0x7FFFFFFE, 0x7FFFFFFF, 5 + 0x7FFFFFFE % 5},
        {"past 2^31", 0x7FFFFFFF, 0x80000000, 5 + 0x7FFFFFFF % 5},
        {"past 2^32", 0xFFFFFFFF, 0x100000000, 5 + 0xFFFFFFFF % 5},
        {"the largest count stays", largest, largest, 5 + largest % 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh table for each case, so positions left by the case before cannot hide a wrong
        // slot.
        table = DiskTable{};
        table.diskCount = 2;
        DiskRecord& disk = table.records[0];
        disk.errorCount = c.countBefore;
        recordAt(0, 4242);
        EXPECT_EQ(disk.errorCount, c.countAfter);
        EXPECT_EQ(disk.errorPositions[c.slot], 4242);
        // Nothing outside the disk's own register changed.
        const DiskRecord& next = table.records[1];
        EXPECT_EQ(next.errorCount, 0);
        for (int64_t position : next.errorPositions) {
            EXPECT_EQ(position, 0);
        }
        EXPECT_EQ(next.sectorCount, 0);
        EXPECT_FALSE(next.selected);
    }
}

}  // namespace
