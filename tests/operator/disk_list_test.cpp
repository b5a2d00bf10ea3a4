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

TEST(HiddenSectorNotes, AreBlankedForTheRunAndNothingElseIs) {
    SimPlatform sim;
    Console console(sim);
    DiskTable table;
    table.diskCount = 3;
    table.records[0].hidden = {12345, 0};
    table.records[2].hidden = {0, 99};
    drawDiskList(console, table);
    // Disk 1 hides nothing: whatever stands on its error row stays.
    moveCursor(console, 19, 2);
    printText(console, "Anz. Fehler:");
    setColour(console, colour::yellow, colour::blue);

    clearHiddenSectorNotes(console, table);
    for (const int16_t row : {16, 22}) {
        for (int16_t column = 1; column <= 80; ++column) {
            EXPECT_EQ(sim.cell(row, column).character, ' ') << row << ", " << column;
            EXPECT_EQ(sim.cell(row, column).attribute, 0x07) << row << ", " << column;
        }
    }
    EXPECT_EQ(sim.textAt(19, 2, 12), "Anz. Fehler:");
    EXPECT_EQ(sim.textAt(14, 2, 10),
              "\xFA"
              "00h (C:\\)");
    EXPECT_EQ(console.foreground, colour::lightGrey);
    EXPECT_EQ(console.background, colour::black);
}

}  // namespace
