#include "bios/block_transfer.h"

namespace {
uint8_t driveOf(const DiskRecord& disk) {
    return static_cast<uint8_t>(disk.driveNumber);
}

void prepareExtended(Machine& machine, const DiskRecord& disk, FarAddress packetAddress,
                     const BlockRequest& block, BiosRegisters& in) {
    DiskAddressPacket packet;
    packet.sectors = static_cast<uint8_t>(block.count);
    packet.buffer = block.buffer;
    packet.firstSector = static_cast<uint64_t>(block.firstSector);
    uint8_t bytes[diskAddressPacketBytes];
    packPacket(packet, bytes);
    machine.copyToFar(packetAddress, bytes, diskAddressPacketBytes);
    // AL 0: a write without verification.
    in.ax = makeWord(block.direction == TransferDirection::write ? disk_function::extendedWrite
                                                                 : disk_function::extendedRead,
                     0);
    in.dx = headAndDrive(0, driveOf(disk));
    in.ds = packetAddress.segment;
    in.si = packetAddress.offset;
}

// Divides by the geometry of function 08h. scanDisks lists a disk lacking it only with usesLba
// set, so its -1 markers do not get here.
void prepareChs(const DiskRecord& disk, const BlockRequest& block, BiosRegisters& in) {
    const int64_t position = block.firstSector;
    const int64_t sectorsPerTrack = disk.sectorsPerTrack;
    const int64_t sectorsPerCylinder = static_cast<int16_t>(disk.sectorsPerTrack * disk.heads);
    ChsPlace place;
    // Sectors count from 1, heads and cylinders from 0. With 63 sectors per track and 255 heads,
    // position 16128 gives sector 16128 % 63 + 1 = 1, head 256 % 255 = 1 and cylinder 16128 /
    // 16065 = 1.
    place.sector = static_cast<uint8_t>(position % sectorsPerTrack + 1);
    place.head = static_cast<uint8_t>(position / sectorsPerTrack % disk.heads);
    place.cylinder = static_cast<uint16_t>(position / sectorsPerCylinder);
    const uint8_t function =
        block.direction == TransferDirection::write ? disk_function::write : disk_function::read;
    in.ax = makeWord(function, static_cast<uint8_t>(block.count));
    in.cx = chsCx(place);
    in.dx = headAndDrive(place.head, driveOf(disk));
    in.es = block.buffer.segment;
    in.bx = block.buffer.offset;
}

BiosStatus statusOf(const BiosRegisters& out) {
    return BiosStatus{callFailed(out), out.ax};
}
}  // namespace

BiosStatus transferBlock(Machine& machine, const DiskRecord& disk, FarAddress packet,
                         const BlockRequest& block) {
    BiosRegisters in;
    BiosRegisters out;
    if (disk.usesLba) {
        prepareExtended(machine, disk, packet, block, in);
    } else {
        prepareChs(disk, block, in);
    }
    machine.callBios(diskInterrupt, in, out);
    return statusOf(out);
}

BiosStatus flushDisk(DiskControl& disks, const DiskRecord& disk) {
    const uint16_t ax = disks.flushDisk(driveOf(disk));
    return BiosStatus{ax != 0, ax};
}

BiosStatus resetDisk(Machine& machine, const DiskRecord& disk) {
    BiosRegisters in;
    BiosRegisters out;
    in.ax = makeWord(disk_function::reset, 0);
    in.dx = headAndDrive(0, driveOf(disk));
    machine.callBios(diskInterrupt, in, out);
    return statusOf(out);
}
