#include "bios/block_transfer.h"

#include "console/console.h"
#include "console/number_format.h"
#include "engine/error_register.h"
#include "flow/program.h"

namespace {
constexpr uint8_t resetFunction = 0x00;
// 42h/43h less this is 02h/03h, the cylinder/head/sector read and write.
constexpr uint8_t extendedToChs = 0x40;
constexpr int16_t resetMessageColumn = 56;

// Drive in DL, head (0 for the functions that take none) in DH.
uint16_t driveAndHead(const DiskRecord& disk, uint8_t head) {
    return makeWord(head, static_cast<uint8_t>(disk.driveNumber));
}

void prepareExtended(Program& program, const DiskRecord& disk, FarAddress buffer,
                     BiosRegisters& in) {
    uint8_t packet[diskAddressPacketBytes] = {};
    packet[packet_offset::size] = diskAddressPacketBytes;
    packet[packet_offset::sectors] = static_cast<uint8_t>(program.transfer.transferCount);
    packet[packet_offset::bufferOffset] = lowByte(buffer.offset);
    packet[packet_offset::bufferOffset + 1] = highByte(buffer.offset);
    packet[packet_offset::bufferSegment] = lowByte(buffer.segment);
    packet[packet_offset::bufferSegment + 1] = highByte(buffer.segment);
    const int64_t position = program.sweep.position;
    for (int16_t i = 0; i < 8; ++i) {
        packet[packet_offset::firstSector + i] = static_cast<uint8_t>(position >> (8 * i));
    }
    const FarAddress address = program.bank.diskAddressPacket;
    program.platform.copyToFar(address, packet, diskAddressPacketBytes);
    in.ax = program.transfer.transferFunction;
    in.dx = driveAndHead(disk, 0);
    in.ds = address.segment;
    in.si = address.offset;
}

void prepareChs(Program& program, const DiskRecord& disk, FarAddress buffer, BiosRegisters& in) {
    const int64_t position = program.sweep.position;
    const int64_t sectorsPerTrack = disk.sectorsPerTrack;
    const int64_t sectorsPerCylinder = static_cast<int16_t>(disk.sectorsPerTrack * disk.heads);
    const int64_t sector = position % sectorsPerTrack + 1;
    const int64_t head = position / sectorsPerTrack % disk.heads;
    const uint16_t cylinder = static_cast<uint16_t>(position / sectorsPerCylinder);
    in.ax =
        makeWord(static_cast<uint8_t>(highByte(program.transfer.transferFunction) - extendedToChs),
                 static_cast<uint8_t>(program.transfer.transferCount));
    in.cx = makeWord(static_cast<uint8_t>(cylinder & 0xFF),
                     static_cast<uint8_t>(sector + (cylinder & 0x300) / 4));
    in.dx = driveAndHead(disk, static_cast<uint8_t>(head));
    in.es = buffer.segment;
    in.bx = buffer.offset;
}
}  // namespace

void transferBlock(Program& program) {
    const int16_t d = program.sweep.currentDisk;
    const DiskRecord& disk = program.diskTable.records[d];
    const FarAddress buffer = program.bank.buffers[program.transfer.transferBuffer];
    BiosRegisters in;
    BiosRegisters out;
    if (disk.usesLba) {
        prepareExtended(program, disk, buffer, in);
    } else {
        prepareChs(program, disk, buffer, in);
    }
    program.platform.callBios(diskInterrupt, in, out);
    if (!callFailed(out)) {
        program.transfer.transferOk = true;
        return;
    }
    program.transfer.transferOk = false;
    recordDiskError(program);
    printText(program, "Code=");
    printText(program, formatHexPadded(out.ax, 4));
    printText(program, "h");
    resetDisk(program, d);
}

void resetDisk(Program& program, int16_t d) {
    BiosRegisters in;
    BiosRegisters out;
    in.ax = makeWord(resetFunction, 0);
    in.dx = driveAndHead(program.diskTable.records[d], 0);
    program.platform.callBios(diskInterrupt, in, out);
    if (!callFailed(out)) {
        return;
    }
    moveCursor(program, errorRow(d), resetMessageColumn);
    setColour(program, colour::yellow, colour::black);
    printText(program, "Reset-Fehler Code=");
    printText(program, formatHexPadded(out.ax, 4));
    printText(program, "h");
}
