#include "bios/block_transfer.h"

namespace {
constexpr uint8_t resetFunction = 0x00;
// 42h/43h less this is 02h/03h, the cylinder/head/sector read and write.
constexpr uint8_t extendedToChs = 0x40;

// Drive in DL, head (0 for the functions that take none) in DH.
uint16_t driveAndHead(const DiskRecord& disk, uint8_t head) {
    return makeWord(head, static_cast<uint8_t>(disk.driveNumber));
}

void prepareExtended(Platform& platform, const DiskRecord& disk, FarAddress packetAddress,
                     const BlockRequest& block, BiosRegisters& in) {
    uint8_t packet[diskAddressPacketBytes] = {};
    packet[packet_offset::size] = diskAddressPacketBytes;
    packet[packet_offset::sectors] = static_cast<uint8_t>(block.count);
    packet[packet_offset::bufferOffset] = lowByte(block.buffer.offset);
    packet[packet_offset::bufferOffset + 1] = highByte(block.buffer.offset);
    packet[packet_offset::bufferSegment] = lowByte(block.buffer.segment);
    packet[packet_offset::bufferSegment + 1] = highByte(block.buffer.segment);
    for (int16_t i = 0; i < 8; ++i) {
        packet[packet_offset::firstSector + i] = static_cast<uint8_t>(block.firstSector >> (8 * i));
    }
    platform.copyToFar(packetAddress, packet, diskAddressPacketBytes);
    in.ax = block.function;
    in.dx = driveAndHead(disk, 0);
    in.ds = packetAddress.segment;
    in.si = packetAddress.offset;
}

void prepareChs(const DiskRecord& disk, const BlockRequest& block, BiosRegisters& in) {
    const int64_t position = block.firstSector;
    const int64_t sectorsPerTrack = disk.sectorsPerTrack;
    const int64_t sectorsPerCylinder = static_cast<int16_t>(disk.sectorsPerTrack * disk.heads);
    const int64_t sector = position % sectorsPerTrack + 1;
    const int64_t head = position / sectorsPerTrack % disk.heads;
    const uint16_t cylinder = static_cast<uint16_t>(position / sectorsPerCylinder);
    in.ax = makeWord(static_cast<uint8_t>(highByte(block.function) - extendedToChs),
                     static_cast<uint8_t>(block.count));
    in.cx = makeWord(static_cast<uint8_t>(cylinder & 0xFF),
                     static_cast<uint8_t>(sector + (cylinder & 0x300) / 4));
    in.dx = driveAndHead(disk, static_cast<uint8_t>(head));
    in.es = block.buffer.segment;
    in.bx = block.buffer.offset;
}

BiosStatus statusOf(const BiosRegisters& out) {
    return BiosStatus{callFailed(out), out.ax};
}
}  // namespace

BiosStatus transferBlock(Platform& platform, const DiskRecord& disk, FarAddress packet,
                         const BlockRequest& block) {
    BiosRegisters in;
    BiosRegisters out;
    if (disk.usesLba) {
        prepareExtended(platform, disk, packet, block, in);
    } else {
        prepareChs(disk, block, in);
    }
    platform.callBios(diskInterrupt, in, out);
    return statusOf(out);
}

BiosStatus resetDisk(Platform& platform, const DiskRecord& disk) {
    BiosRegisters in;
    BiosRegisters out;
    in.ax = makeWord(resetFunction, 0);
    in.dx = driveAndHead(disk, 0);
    platform.callBios(diskInterrupt, in, out);
    return statusOf(out);
}
