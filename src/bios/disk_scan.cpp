#include "bios/disk_scan.h"

#include "format/number_format.h"

namespace {
constexpr uint16_t firstHardDisk = 0x80;
constexpr uint16_t endOfDriveNumbers = 0x100;
constexpr uint16_t extensionsRequest = 0x55AA;
constexpr uint16_t extensionsAnswer = 0xAA55;

// The identify strings, as 1-based byte positions of the identify data.
constexpr int16_t identifyTextsStart = 21;
constexpr int16_t identifyTextsEnd = 94;
constexpr int16_t serialStart = 21;
constexpr int16_t serialBytes = 20;
constexpr int16_t firmwareStart = 47;
constexpr int16_t firmwareBytes = 8;
constexpr int16_t modelStart = 55;
constexpr int16_t modelBytes = 40;

BiosRegisters callDisk(Platform& platform, const BiosRegisters& in) {
    BiosRegisters out;
    platform.callBios(diskInterrupt, in, out);
    return out;
}

uint64_t littleEndian(const uint8_t* bytes, int16_t count) {
    uint64_t value = 0;
    for (int16_t i = static_cast<int16_t>(count - 1); i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Function 48h. Sets the record's size and addressing when it answers.
void readExtendedParameters(Platform& platform, FarAddress buffer, DiskRecord& disk,
                            uint16_t drive) {
    const uint8_t size[2] = {lowByte(driveParameterBytes), highByte(driveParameterBytes)};
    platform.copyToFar(buffer, size, sizeof size);
    BiosRegisters in;
    in.ax = 0x4800;
    in.dx = drive;
    in.ds = buffer.segment;
    in.si = buffer.offset;
    if (callFailed(callDisk(platform, in))) {
        return;
    }
    uint8_t parameters[driveParameterBytes];
    platform.copyFromFar(parameters, buffer, driveParameterBytes);
    const uint64_t count = littleEndian(parameters + parameter_offset::sectorCount, 8);
    // A count with its top bit set describes no disk the program can address.
    if ((count >> 63) == 0) {
        disk.sectorCount = static_cast<int64_t>(count);
        disk.usesLba = true;
    } else {
        disk.modeText = "TOOBIG";
    }
    disk.bytesPerSector =
        static_cast<int16_t>(littleEndian(parameters + parameter_offset::bytesPerSector, 2));
}

void identifyDisk(Platform& platform, FarAddress buffer, DiskRecord& disk, uint16_t drive) {
    BiosRegisters in;
    in.ax = 0x2500;
    in.dx = drive;
    in.es = buffer.segment;
    in.bx = buffer.offset;
    const BiosRegisters out = callDisk(platform, in);
    if (callFailed(out)) {
        disk.firmwareText = "<unbek.>";
        disk.modelText =
            Text(" <unbekannt; IBM-PC noetig! Code=") + formatHexPadded(out.ax, 4) + Text("h> ");
        disk.serialText = " <unbekannt>        ";
        return;
    }
    constexpr int16_t length = identifyTextsEnd - identifyTextsStart + 1;
    Text texts;
    texts.length = length;
    platform.copyFromFar(texts.bytes, buffer.plus(identifyTextsStart - 1), length);
    const auto part = [&texts](int16_t start, int16_t bytes) {
        Text raw;
        return raw.appendBytes(texts.bytes + (start - identifyTextsStart),
                               static_cast<uint16_t>(bytes));
    };
    disk.firmwareText = decodeAtaString(part(firmwareStart, firmwareBytes));
    disk.modelText = decodeAtaString(part(modelStart, modelBytes));
    disk.serialText = decodeAtaString(part(serialStart, serialBytes));
}

// What the machine says the drive hides, each count within what an ATA
// drive can address, so that every text of it has room.
HiddenSectors hiddenSectorsOf(Platform& platform, uint16_t drive) {
    const auto bounded = [](int64_t count) {
        return count < 0 ? 0 : (count > maxHiddenSectors ? maxHiddenSectors : count);
    };
    const HiddenSectors told = platform.hiddenSectors(lowByte(drive));
    return {bounded(told.byHpa), bounded(told.byDco)};
}

}  // namespace

void scanDisks(Platform& platform, const ScanBuffers& buffers, DiskTable& table) {
    table.diskCount = 0;
    // DL of the latest function 08h that answered: the BIOS's hard-disk count.
    uint16_t biosHardDisks = 0;
    for (uint16_t drive = firstHardDisk; drive < endOfDriveNumbers && table.diskCount < maxDisks;
         ++drive) {
        const int16_t d = table.diskCount;
        DiskRecord& disk = table.records[d];
        disk = DiskRecord{};
        disk.bytesPerSector = 512;

        BiosRegisters in;
        in.ax = 0x4100;
        in.bx = extensionsRequest;
        in.dx = drive;
        BiosRegisters out = callDisk(platform, in);
        if (!callFailed(out) && out.bx == extensionsAnswer) {
            disk.modeText = Text("LBA") + formatHexPadded(highByte(out.ax), 2) + Text("h");
            readExtendedParameters(platform, buffers.driveParameters, disk, drive);
        } else {
            disk.modeText = "OLDCHS";
        }

        in = BiosRegisters{};
        in.ax = 0x0800;
        in.dx = drive;
        out = callDisk(platform, in);
        const bool geometryValid = !callFailed(out);
        if (geometryValid) {
            const uint8_t cl = lowByte(out.cx);
            const int16_t cylinders = static_cast<int16_t>(highByte(out.cx) + (cl & 0xC0) * 4 + 1);
            disk.heads = static_cast<int16_t>(highByte(out.dx) + 1);
            disk.sectorsPerTrack = static_cast<int16_t>(cl & 0x3F);
            biosHardDisks = lowByte(out.dx);
            disk.chsText = trimmedNumberText(cylinders) + Text("/") +
                           trimmedNumberText(disk.heads) + Text("/") +
                           trimmedNumberText(disk.sectorsPerTrack);
            if (!disk.usesLba) {
                const int16_t sectorsPerCylinder =
                    static_cast<int16_t>(disk.heads * disk.sectorsPerTrack);
                disk.sectorCount = static_cast<int64_t>(sectorsPerCylinder) * cylinders;
            }
        } else {
            disk.heads = -1;
            disk.sectorsPerTrack = -1;
            disk.chsText = "?/?/?";
        }
        if (!disk.usesLba && !geometryValid) {
            continue;
        }

        identifyDisk(platform, buffers.identifyData, disk, drive);
        disk.hidden = hiddenSectorsOf(platform, drive);
        disk.driveNumber = drive;
        disk.countedByBios = drive < firstHardDisk + biosHardDisks;
        ++table.diskCount;
    }
}

Text decodeAtaString(const Text& raw) {
    Text result;
    for (uint16_t i = 2; i <= raw.length; i += 2) {
        result.append(raw.at(i)).append(raw.at(i - 1));
    }
    return result;
}
