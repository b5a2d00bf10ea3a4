/*
 * Records a failed position for the current disk and redraws that disk's error line from the sweep
 * state held in the program.
 */
#include "engine/error_register.h"

#include "console/console.h"
#include "console/number_format.h"
#include "console/picture.h"
#include "flow/program.h"

namespace {
constexpr int16_t errorColumn = 2;
constexpr int16_t positionDigits = 12;
}  // namespace

int16_t errorRow(int16_t d) {
    return static_cast<int16_t>(3 * d + 16);
}

void recordDiskError(Program& program) {
    const int16_t d = program.sweep.currentDisk;
    const int64_t position = program.sweep.position;
    DiskRecord& disk = program.diskTable.records[d];
    // Slots count errors from 0, so this comes before the increment: the 13th error, n = 12, goes
    // to slot 5 + 12 % 5 = 7.
    disk.errorPositions[errorSlot(disk.errorCount)] = position;
    moveCursor(program, errorRow(d), errorColumn);
    ++disk.errorCount;
    setColour(program, colour::lightRed, colour::black);
    printText(program, renderPicture("Anz. Fehler:###########", disk.errorCount));
    printText(program, " @Pos: ");
    printText(program, formatDecimalPadded(position, positionDigits));
    printText(program, " ");
}
