#include "operator/disk_list.h"

#include "format/number_format.h"
#include "format/picture.h"

namespace {
constexpr int16_t chsColumns = 11;

int16_t firstListRow(int16_t d) {
    return static_cast<int16_t>(3 * d + 14);
}

void drawDiskRows(Console& console, const DiskRecord& disk, int16_t d) {
    const int16_t rowColour = disk.countedByBios ? colour::white : colour::lightGrey;
    moveCursor(console, firstListRow(d), 3);
    setColour(console, rowColour, colour::black);
    printText(console, formatHexPadded(disk.driveNumber, 2));
    printText(console, "h (");
    Text letter;
    printText(console, letter.append(driveLetter(d)));
    printText(console, ":\\) ");
    printText(console, disk.modeText);
    printText(console,
              renderPicture("############### ########   ", disk.sectorCount, disk.bytesPerSector));
    printText(console, disk.chsText);
    printBlanks(console, static_cast<int16_t>(chsColumns - disk.chsText.length));
    printText(console, renderPicture("######.### GB ", capacityGigabytes(disk)));
    printText(console, disk.firmwareText, true);

    moveCursor(console, static_cast<int16_t>(firstListRow(d) + 1), 3);
    setColour(console, colour::magenta);
    printText(console, "Modell:");
    setColour(console, rowColour);
    printText(console, disk.modelText);
    setColour(console, colour::magenta);
    printText(console, " Serienr.:");
    setColour(console, rowColour);
    printText(console, disk.serialText);
}
}  // namespace

void drawDiskList(Console& console, const DiskTable& table) {
    for (int16_t d = 0; d < table.diskCount; ++d) {
        drawDiskRows(console, table.records[d], d);
        drawSelectionMark(console, table, d);
    }
}

void drawSelectionMark(Console& console, const DiskTable& table, int16_t d) {
    moveCursor(console, firstListRow(d), 2);
    if (table.records[d].selected) {
        setColour(console, colour::lightRed, colour::black);
        printText(console, cp437("√"));
    } else {
        setColour(console, colour::darkGrey, colour::black);
        printText(console, cp437("·"));
    }
}

int16_t errorRow(int16_t d) {
    return static_cast<int16_t>(3 * d + 16);
}
