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
    DiskAddressPacket fields;
    fields.sectors = static_cast<uint8_t>(count);
    fields.buffer = buffer;
    fields.firstSector = static_cast<uint64_t>(first);
    packPacket(fields, memory.at(packet));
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
    ConventionalMemory memory;
    BiosDiskService service(memory);
    service.addDisk(disk);
    if (bufferShift > 0) {
        memory.allocate(static_cast<uint16_t>(bufferShift * 16));
    }
    const FarAddress source = memory.allocate(blockBytes);
    const FarAddress target = memory.allocate(blockBytes);
    const FarAddress packet = memory.allocate(diskAddressPacketBytes);
    const uint16_t sectorBytes = disk.bytesPerSector();
    const int64_t blockSectors = blockBytes / sectorBytes;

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
        std::memset(memory.at(target), 0, blockBytes);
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
