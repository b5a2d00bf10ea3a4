#include "operator/disk_list.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_platform.h"

namespace {

TEST(DrawSelectionMark, ShowsTheDisksChoice) {
    SimPlatform sim;
    Console console(sim);
    DiskTable table;
    table.records[2].selected = true;
    drawSelectionMark(console, table, 2);
    drawSelectionMark(console, table, 1);
    EXPECT_EQ(sim.cell(20, 2).character, 0xFB);
    EXPECT_EQ(sim.cell(20, 2).attribute, 0x0C);
    EXPECT_EQ(sim.cell(17, 2).character, 0xFA);
    EXPECT_EQ(sim.cell(17, 2).attribute, 0x08);
    EXPECT_EQ(console.row, 17);
    EXPECT_EQ(console.column, 3);
}

}  // namespace
