// A whole disk written and read back through the int 13h service, block by
// block as an erase run moves it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "disk_test_files.h"
#include "platform/pc/bios_disk_service.h"

// Function 42h or 43h (`ax`) on drive 80h: `count` sectors from `first`
// between the disk and `buffer`, through a packet at `packet`.
inline BiosRegisters extendedTransfer(BiosDiskService& service, ConventionalMemory& memory,
                                      FarAddress packet, uint16_t ax, int64_t first, int64_t count,
                                      FarAddress buffer) {
    std::memset(memory.at(packet), 0, diskAddressPacketBytes);
    memory.writeWord(packet, diskAddressPacketBytes);
    memory.writeWord(packet.plus(packet_offset::sectors), static_cast<uint16_t>(count));
    memory.writeWord(packet.plus(packet_offset::bufferOffset), buffer.offset);
    memory.writeWord(packet.plus(packet_offset::bufferSegment), buffer.segment);
    for (uint16_t word = 0; word < 4; ++word) {
        memory.writeWord(packet.plus(static_cast<uint16_t>(packet_offset::firstSector + 2 * word)),
                         static_cast<uint16_t>(first >> (16 * word)));
    }
    BiosRegisters in;
    in.ax = ax;
    in.dx = 0x80;
    in.si = packet.offset;
    in.ds = packet.segment;
    BiosRegisters out;
    service.call(in, out);
    return out;
}

// Writes every block of `disk` stamped with `mark` through function 43h, then
// reads every block back through function 42h and compares. `bufferShift`
// paragraphs allocated first move the buffers off the host's page boundaries.
inline ::testing::AssertionResult serviceReadsBackWhatItWrote(DiskBackend& disk,
                                                              uint16_t bufferShift, uint8_t mark) {
    constexpr uint16_t sweepBlockBytes = 16384;
    ConventionalMemory memory;
    BiosDiskService service(memory);
    service.addDisk(disk);
    if (bufferShift > 0) {
        memory.allocate(static_cast<uint16_t>(bufferShift * 16));
    }
    const FarAddress source = memory.allocate(sweepBlockBytes);
    const FarAddress target = memory.allocate(sweepBlockBytes);
    const FarAddress packet = memory.allocate(diskAddressPacketBytes);
    const uint16_t sectorBytes = disk.bytesPerSector();
    const int64_t blockSectors = sweepBlockBytes / sectorBytes;

    const auto transfer = [&](uint16_t ax, int64_t first, int64_t count, FarAddress buffer) {
        return extendedTransfer(service, memory, packet, ax, first, count, buffer);
    };

    const int64_t sectors = disk.sectorCount();
    for (int64_t first = 0; first < sectors; first += blockSectors) {
        const int64_t count = std::min(blockSectors, sectors - first);
        stampSectors(memory.at(source), first, count, sectorBytes, mark);
        const BiosRegisters out = transfer(0x4300, first, count, source);
        if ((out.flags & carryFlag) != 0) {
            return ::testing::AssertionFailure()
                   << "writing sector " << first << " failed, AX " << std::hex << out.ax;
        }
    }
    for (int64_t first = 0; first < sectors; first += blockSectors) {
        const int64_t count = std::min(blockSectors, sectors - first);
        std::memset(memory.at(target), 0, sweepBlockBytes);
        const BiosRegisters out = transfer(0x4200, first, count, target);
        if ((out.flags & carryFlag) != 0) {
            return ::testing::AssertionFailure()
                   << "reading sector " << first << " failed, AX " << std::hex << out.ax;
        }
        if (const int64_t wrong =
                firstUnstamped(memory.at(target), first, count, sectorBytes, mark);
            wrong >= 0) {
            return ::testing::AssertionFailure() << "sector " << wrong << " reads back wrong";
        }
    }
    return ::testing::AssertionSuccess();
}
