#include "bios/disk_scan.h"

namespace {
// One past FFh, which is why drive numbers are held in 16 bits: an 8-bit counter would wrap to 0
// and never reach this end.
constexpr uint16_t endOfDriveNumbers = 0x100;

// The identify strings, as 0-based byte offsets of the identify data: serial
// number, firmware revision and model lie in one stretch.
constexpr int16_t serialStart = identify_word::serial * 2;
constexpr int16_t serialBytes = identify_word::serialWords * 2;
constexpr int16_t firmwareStart = identify_word::firmware * 2;
constexpr int16_t firmwareBytes = identify_word::firmwareWords * 2;
constexpr int16_t modelStart = identify_word::model * 2;
constexpr int16_t modelBytes = identify_word::modelWords * 2;
constexpr int16_t identifyTextsStart = serialStart;
// The stretch runs from the serial number to the end of the model, so one copy fetches all three
// strings. In the ATA layout these are words 10 to 46, thus 74 bytes, well within a Text.
constexpr int16_t identifyTextsEnd = modelStart + modelBytes;

BiosRegisters callDisk(Machine& machine, const BiosRegisters& in) {
    BiosRegisters out;
    machine.callBios(diskInterrupt, in, out);
    return out;
}

// Function 48h. Sets the record's size and addressing when it answers.
void readExtendedParameters(Machine& machine, FarAddress buffer, DiskRecord& disk, uint16_t drive) {
    const uint8_t size[2] = {lowByte(driveParameterBytes), highByte(driveParameterBytes)};
    machine.copyToFar(buffer, size, sizeof size);
    BiosRegisters in;
    in.ax = makeWord(disk_function::extendedParameters, 0);
    in.dx = drive;
    in.ds = buffer.segment;
    in.si = buffer.offset;
    if (callFailed(callDisk(machine, in))) {
        return;
    }
    uint8_t parameters[driveParameterBytes];
    machine.copyFromFar(parameters, buffer, driveParameterBytes);
    const uint64_t count = readLittleEndian(parameters + parameter_offset::sectorCount, 8);
    // A count with its top bit set describes no disk the program can address.
    if ((count >> 63) == 0) {
        disk.sectorCount = static_cast<int64_t>(count);
        disk.usesLba = true;
    } else {
        disk.countBeyondReach = true;
    }
    disk.bytesPerSector =
        static_cast<int16_t>(readLittleEndian(parameters + parameter_offset::bytesPerSector, 2));
}

void identifyDisk(Machine& machine, FarAddress buffer, DiskRecord& disk, uint16_t drive) {
    BiosRegisters in;
    in.ax = makeWord(disk_function::identify, 0);
    in.dx = drive;
    in.es = buffer.segment;
    in.bx = buffer.offset;
    const BiosRegisters out = callDisk(machine, in);
    if (callFailed(out)) {
        disk.identifyFailed = true;
        disk.identifyFailureAx = out.ax;
        return;
    }
    constexpr int16_t length = identifyTextsEnd - identifyTextsStart;
    Text texts;
    texts.length = length;
    machine.copyFromFar(texts.bytes, buffer.plus(identifyTextsStart), length);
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
HiddenSectors hiddenSectorsOf(DiskControl& disks, uint16_t drive) {
    const auto bounded = [](int64_t count) {
        return count < 0 ? 0 : (count > maxHiddenSectors ? maxHiddenSectors : count);
    };
    const HiddenSectors told = disks.hiddenSectors(lowByte(drive));
    return {bounded(told.byHpa), bounded(told.byDco)};
}

}  // namespace

void scanDisks(Machine& machine, DiskControl& disks, const ScanBuffers& buffers, DiskTable& table) {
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
        in.ax = makeWord(disk_function::extensionsCheck, 0);
        in.bx = extensionsRequest;
        in.dx = drive;
        BiosRegisters out = callDisk(machine, in);
        if (!callFailed(out) && out.bx == extensionsAnswer) {
            disk.hasExtensions = true;
            disk.extensionsVersion = highByte(out.ax);
            readExtendedParameters(machine, buffers.driveParameters, disk, drive);
        }

        in = BiosRegisters{};
        in.ax = makeWord(disk_function::driveParameters, 0);
        in.dx = drive;
        out = callDisk(machine, in);
        const bool geometryValid = !callFailed(out);
        if (geometryValid) {
            const ChsPlace last = chsPlaceOf(out.cx, out.dx);
            disk.cylinders = static_cast<int16_t>(last.cylinder + 1);
            disk.heads = static_cast<int16_t>(last.head + 1);
            disk.sectorsPerTrack = last.sector;
            biosHardDisks = lowByte(out.dx);
            if (!disk.usesLba) {
                const int16_t sectorsPerCylinder =
                    static_cast<int16_t>(disk.heads * disk.sectorsPerTrack);
                disk.sectorCount = static_cast<int64_t>(sectorsPerCylinder) * disk.cylinders;
            }
        } else {
            disk.cylinders = -1;
            disk.heads = -1;
            disk.sectorsPerTrack = -1;
        }
        if (!disk.usesLba && !geometryValid) {
            continue;
        }

        identifyDisk(machine, buffers.identifyData, disk, drive);
        disk.hidden = hiddenSectorsOf(disks, drive);
        const int64_t driveSectors = disks.driveSectorCount(lowByte(drive));
        if (driveSectors > disk.sectorCount) {
            disk.beyondBios = driveSectors - disk.sectorCount;
        }
        disk.driveNumber = drive;
        disk.countedByBios = drive < firstHardDisk + biosHardDisks;
        ++table.diskCount;
    }
}

Text decodeAtaString(const Text& raw) {
    Text result;
    // Positions are 1-based, so i is the second byte of a pair: "12345" becomes "2143".
    for (uint16_t i = 2; i <= raw.length; i += 2) {
        result.append(raw.at(i)).append(raw.at(i - 1));
    }
    return result;
}
