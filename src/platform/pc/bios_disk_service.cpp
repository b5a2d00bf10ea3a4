#include "platform/pc/bios_disk_service.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {
namespace function {
constexpr uint8_t reset = 0x00;
constexpr uint8_t read = 0x02;
constexpr uint8_t write = 0x03;
constexpr uint8_t driveParameters = 0x08;
constexpr uint8_t identify = 0x25;
constexpr uint8_t extensionsCheck = 0x41;
constexpr uint8_t extendedRead = 0x42;
constexpr uint8_t extendedWrite = 0x43;
constexpr uint8_t extendedParameters = 0x48;
}  // namespace function

constexpr uint16_t extensionsRequest = 0x55AA;
constexpr uint16_t extensionsAnswer = 0xAA55;
constexpr uint8_t extensionsVersion = 0x30;
// 41h CX bit 0: functions 42h to 44h, 47h and 48h are supported.
constexpr uint16_t extendedAccessSupport = 0x0001;

constexpr int32_t sectorsPerFullTrack = 63;
constexpr int32_t maxCylinders = 1024;
constexpr int32_t translatedHeads[] = {16, 32, 64, 128, 255};

// 48h: the buffer of EDD 1.x ends after the sector size, that of 2.0 and
// later after the pointer to the device parameter table.
constexpr uint16_t parameterBytesV1 = 26;
constexpr uint16_t parameterBytesV2 = 30;
constexpr uint16_t parameterFlagsOffset = 2;
constexpr uint16_t parameterCylindersOffset = 4;
constexpr uint16_t parameterHeadsOffset = 8;
constexpr uint16_t parameterSectorsOffset = 12;
constexpr uint16_t parameterTableOffset = 26;
constexpr uint16_t chsInformationValid = 0x0002;
constexpr uint32_t noParameterTable = 0xFFFFFFFF;

// The layout of ATA IDENTIFY DEVICE, in words.
namespace identify_word {
constexpr int generalConfiguration = 0;
constexpr int cylinders = 1;
constexpr int heads = 3;
constexpr int sectorsPerTrack = 6;
constexpr int serial = 10;
constexpr int serialWords = 10;
constexpr int firmware = 23;
constexpr int firmwareWords = 4;
constexpr int model = 27;
constexpr int modelWords = 20;
constexpr int capabilities = 49;
constexpr int validFields = 53;
constexpr int currentCylinders = 54;
constexpr int currentHeads = 55;
constexpr int currentSectors = 56;
constexpr int currentCapacity = 57;
constexpr int lba28Sectors = 60;
constexpr int commandSets = 83;
constexpr int enabledCommandSets = 86;
constexpr int lba48Sectors = 100;
constexpr int sectorSize = 106;
constexpr int wordsPerLogicalSector = 117;
}  // namespace identify_word
constexpr uint16_t fixedDevice = 0x0040;
constexpr uint16_t lbaSupported = 0x0200;
constexpr uint16_t currentGeometryValid = 0x0001;
constexpr uint16_t lba48Supported = 0x0400;
constexpr uint16_t logicalSectorLonger = 0x5000;  // bit 14 (valid) and bit 12
constexpr int64_t maxIdentifyCylinders = 16383;
constexpr int64_t maxLba28Sectors = 0x0FFFFFFF;

void succeed(BiosRegisters& out, uint8_t al) {
    out.ax = makeWord(bios_status::ok, al);
    out.flags = static_cast<uint16_t>(out.flags & ~carryFlag);
}

void fail(BiosRegisters& out, uint16_t ax) {
    out.ax = ax;
    out.flags |= carryFlag;
}

void failWith(BiosRegisters& out, uint8_t status) {
    fail(out, makeWord(status, 0));
}

// The BIOS works on a segment:offset; data must not wrap past its segment.
bool fitsSegment(FarAddress address, uint32_t bytes) {
    return address.offset + bytes <= 0x10000u &&
           address.linear() + bytes <= ConventionalMemory::bytes;
}

// Little-endian fields of the packets and parameter buffers, byte by byte so
// that a structure at the end of a segment wraps as it would in real mode.
uint64_t readField(const ConventionalMemory& memory, FarAddress base, uint16_t offset, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | *memory.at(base.plus(static_cast<uint16_t>(offset + i)));
    }
    return value;
}

void writeField(ConventionalMemory& memory, FarAddress base, uint16_t offset, int bytes,
                uint64_t value) {
    for (int i = 0; i < bytes; ++i) {
        *memory.at(base.plus(static_cast<uint16_t>(offset + i))) =
            static_cast<uint8_t>(value >> (8 * i));
    }
}

using IdentifyWords = std::array<uint16_t, identifyBytes / 2>;

// ATA strings put the first character of each pair in the high byte.
void putAtaString(IdentifyWords& words, int first, int count, const std::string& text) {
    std::string padded = text.substr(0, static_cast<std::size_t>(count) * 2);
    padded.resize(static_cast<std::size_t>(count) * 2, ' ');
    for (int i = 0; i < count; ++i) {
        const auto high = static_cast<uint8_t>(padded[static_cast<std::size_t>(2 * i)]);
        const auto low = static_cast<uint8_t>(padded[static_cast<std::size_t>(2 * i + 1)]);
        words[static_cast<std::size_t>(first + i)] = makeWord(high, low);
    }
}

void putNumber(IdentifyWords& words, int first, int count, uint64_t value) {
    for (int i = 0; i < count; ++i) {
        words[static_cast<std::size_t>(first + i)] = static_cast<uint16_t>(value >> (16 * i));
    }
}
}  // namespace

BiosGeometry biosGeometry(int64_t sectorCount) {
    BiosGeometry geometry;
    if (sectorCount <= 0) {
        return geometry;
    }
    geometry.sectorsPerTrack =
        static_cast<int32_t>(std::min<int64_t>(sectorCount, sectorsPerFullTrack));
    const int64_t tracks = sectorCount / geometry.sectorsPerTrack;
    if (tracks < translatedHeads[0]) {
        geometry.heads = static_cast<int32_t>(tracks);
    } else {
        geometry.heads = translatedHeads[std::size(translatedHeads) - 1];
        for (int32_t heads : translatedHeads) {
            if (tracks / heads <= maxCylinders) {
                geometry.heads = heads;
                break;
            }
        }
    }
    geometry.cylinders =
        static_cast<int32_t>(std::min<int64_t>(tracks / geometry.heads, maxCylinders));
    return geometry;
}

BiosDiskService::Drive* BiosDiskService::driveFor(uint8_t drive) {
    if (drive < firstHardDisk || drive - firstHardDisk >= static_cast<int>(disks_.size())) {
        return nullptr;
    }
    return &disks_[drive - firstHardDisk];
}

uint16_t BiosDiskService::flush(uint8_t drive) {
    Drive* found = driveFor(drive);
    if (found == nullptr) {
        return makeWord(bios_status::badCommand, 0);
    }
    if (found->released) {
        return makeWord(bios_status::driveNotReady, 0);
    }
    return makeWord(found->disk->flush(), 0);
}

void BiosDiskService::release(uint8_t drive) {
    Drive* found = driveFor(drive);
    if (found == nullptr || found->released) {
        return;
    }
    found->released = true;
    // A disk is released before the run writes to it: nothing is left to fail.
    found->disk->release();
}

bool BiosDiskService::released(uint8_t drive) const {
    return drive >= firstHardDisk && drive - firstHardDisk < static_cast<int>(disks_.size()) &&
           disks_[drive - firstHardDisk].released;
}

HiddenSectors BiosDiskService::hiddenSectors(uint8_t drive) {
    const Drive* found = driveFor(drive);
    if (found == nullptr || found->released) {
        return {};
    }
    return found->disk->hiddenSectors();
}

void BiosDiskService::call(const BiosRegisters& in, BiosRegisters& out) {
    out = in;
    out.flags = 0;
    const Drive* drive = driveFor(lowByte(in.dx));
    if (drive == nullptr) {
        failWith(out, bios_status::badCommand);
        return;
    }
    if (drive->released) {
        failWith(out, bios_status::driveNotReady);
        return;
    }
    DiskBackend* disk = drive->disk;
    const BiosMode mode = disk->biosMode();
    const bool extensions = mode != BiosMode::chsOnly;
    switch (highByte(in.ax)) {
        case function::reset: {
            const uint8_t status = disk->reset();
            if (status == bios_status::ok) {
                succeed(out, 0);
            } else {
                failWith(out, status);
            }
            return;
        }
        case function::read:
        case function::write:
            transferChs(*disk, in, out);
            return;
        case function::driveParameters:
            driveParameters(*disk, out);
            return;
        case function::identify:
            identify(*disk, in, out);
            return;
        case function::extensionsCheck:
            if (!extensions || in.bx != extensionsRequest) {
                failWith(out, bios_status::badCommand);
                return;
            }
            succeed(out, 0);
            out.ax = makeWord(extensionsVersion, 0);
            out.bx = extensionsAnswer;
            out.cx = extendedAccessSupport;
            return;
        case function::extendedRead:
        case function::extendedWrite:
            if (!extensions) {
                failWith(out, bios_status::badCommand);
                return;
            }
            transferExtended(*disk, in, out);
            return;
        case function::extendedParameters:
            if (mode != BiosMode::extended) {
                failWith(out, bios_status::badCommand);
                return;
            }
            extendedParameters(*disk, in, out);
            return;
        default:
            failWith(out, bios_status::badCommand);
            return;
    }
}

uint8_t BiosDiskService::move(DiskBackend& disk, bool write, int64_t first, uint16_t count,
                              FarAddress buffer) {
    const uint32_t bytes = static_cast<uint32_t>(count) * disk.bytesPerSector();
    if (!fitsSegment(buffer, bytes)) {
        return bios_status::dataBoundary;
    }
    uint8_t* data = memory_.at(buffer);
    return write ? disk.writeSectors(first, count, data) : disk.readSectors(first, count, data);
}

DiskBackend* BiosDiskService::runDisk(const BlockRun& run) {
    const Drive* drive = blockRuns_ ? driveFor(run.driveNumber) : nullptr;
    if (drive == nullptr || drive->released) {
        return nullptr;
    }
    DiskBackend* disk = drive->disk;
    if (disk->biosMode() == BiosMode::chsOnly || run.blockCount < 1 ||
        run.blockCount > maxRunBlocks || run.blockSectors < 1 || run.firstSector < 0) {
        return nullptr;
    }
    const int64_t sectors = int64_t{run.blockSectors} * run.blockCount;
    if (run.firstSector > disk->sectorCount() - sectors) {
        return nullptr;
    }
    return disk;
}

bool BiosDiskService::writeBlockRun(const BlockRun& run) {
    readBack_ = nullptr;
    DiskBackend* disk = runDisk(run);
    if (disk == nullptr) {
        return false;
    }
    const uint32_t blockBytes = uint32_t{run.blockSectors} * disk->bytesPerSector();
    const uint8_t* sources[maxRunBlocks];
    for (int16_t i = 0; i < run.blockCount; ++i) {
        if (!fitsSegment(run.blockBuffers[i], blockBytes)) {
            return false;
        }
        sources[i] = memory_.at(run.blockBuffers[i]);
    }
    return disk->writeBlocks(run.firstSector, run.blockSectors, sources, run.blockCount) ==
           bios_status::ok;
}

bool BiosDiskService::readBlockRun(const BlockRun& run) {
    readBack_ = nullptr;
    DiskBackend* disk = runDisk(run);
    if (disk == nullptr) {
        return false;
    }
    uint8_t* data = nullptr;
    if (disk->readRun(run.firstSector, int64_t{run.blockSectors} * run.blockCount, data) !=
        bios_status::ok) {
        return false;
    }
    readBack_ = data;
    readBackBlocks_ = run.blockCount;
    readBackBlockBytes_ = uint32_t{run.blockSectors} * disk->bytesPerSector();
    return true;
}

bool BiosDiskService::equalReadBack(int16_t block, const uint8_t* expected, uint16_t bytes) const {
    if (readBack_ == nullptr || block < 0 || block >= readBackBlocks_ ||
        bytes > readBackBlockBytes_) {
        return false;
    }
    return std::memcmp(readBack_ + std::size_t{readBackBlockBytes_} * block, expected, bytes) == 0;
}

void BiosDiskService::transferChs(DiskBackend& disk, const BiosRegisters& in, BiosRegisters& out) {
    const uint8_t count = lowByte(in.ax);
    const uint8_t cl = lowByte(in.cx);
    const int32_t cylinder = highByte(in.cx) | ((cl & 0xC0) << 2);
    const int32_t sector = cl & 0x3F;
    const int32_t head = highByte(in.dx);
    if (count == 0) {
        failWith(out, bios_status::badCommand);
        return;
    }
    const BiosGeometry geometry = biosGeometry(disk.sectorCount());
    if (sector < 1 || sector > geometry.sectorsPerTrack || head >= geometry.heads ||
        cylinder >= geometry.cylinders) {
        failWith(out, bios_status::sectorNotFound);
        return;
    }
    const int64_t first =
        (static_cast<int64_t>(cylinder) * geometry.heads + head) * geometry.sectorsPerTrack +
        sector - 1;
    if (first + count > geometry.sectors()) {
        failWith(out, bios_status::sectorNotFound);
        return;
    }
    const bool write = highByte(in.ax) == function::write;
    const uint8_t status = move(disk, write, first, count, FarAddress{in.es, in.bx});
    if (status == bios_status::ok) {
        succeed(out, count);
    } else {
        failWith(out, status);
    }
}

void BiosDiskService::transferExtended(DiskBackend& disk, const BiosRegisters& in,
                                       BiosRegisters& out) {
    const FarAddress packet{in.ds, in.si};
    const auto size = readField(memory_, packet, packet_offset::size, 1);
    const auto count = static_cast<uint16_t>(readField(memory_, packet, packet_offset::sectors, 1));
    if (size < diskAddressPacketBytes || count == 0) {
        failWith(out, bios_status::badCommand);
        return;
    }
    const FarAddress buffer{
        static_cast<uint16_t>(readField(memory_, packet, packet_offset::bufferSegment, 2)),
        static_cast<uint16_t>(readField(memory_, packet, packet_offset::bufferOffset, 2))};
    const uint64_t first = readField(memory_, packet, packet_offset::firstSector, 8);
    const auto sectors = static_cast<uint64_t>(disk.sectorCount());
    if (first >= sectors || count > sectors - first) {
        failWith(out, bios_status::sectorNotFound);
        return;
    }
    const bool write = highByte(in.ax) == function::extendedWrite;
    const uint8_t status = move(disk, write, static_cast<int64_t>(first), count, buffer);
    if (status == bios_status::ok) {
        succeed(out, lowByte(in.ax));
    } else {
        failWith(out, status);
    }
}

void BiosDiskService::driveParameters(DiskBackend& disk, BiosRegisters& out) {
    const BiosGeometry geometry = biosGeometry(disk.sectorCount());
    if (geometry.sectors() == 0) {
        failWith(out, bios_status::badCommand);
        return;
    }
    const int32_t lastCylinder = geometry.cylinders - 1;
    succeed(out, 0);
    out.cx =
        makeWord(static_cast<uint8_t>(lastCylinder & 0xFF),
                 static_cast<uint8_t>(geometry.sectorsPerTrack | ((lastCylinder >> 2) & 0xC0)));
    out.dx =
        makeWord(static_cast<uint8_t>(geometry.heads - 1), static_cast<uint8_t>(disks_.size()));
}

void BiosDiskService::extendedParameters(DiskBackend& disk, const BiosRegisters& in,
                                         BiosRegisters& out) {
    const FarAddress buffer{in.ds, in.si};
    const auto size = readField(memory_, buffer, parameter_offset::bufferSize, 2);
    if (size < parameterBytesV1) {
        failWith(out, bios_status::badCommand);
        return;
    }
    const BiosGeometry geometry = biosGeometry(disk.sectorCount());
    const bool chsCoversDisk = geometry.sectors() == disk.sectorCount();
    const uint16_t written = size >= parameterBytesV2 ? parameterBytesV2 : parameterBytesV1;
    writeField(memory_, buffer, parameter_offset::bufferSize, 2, written);
    writeField(memory_, buffer, parameterFlagsOffset, 2, chsCoversDisk ? chsInformationValid : 0);
    writeField(memory_, buffer, parameterCylindersOffset, 4,
               static_cast<uint64_t>(geometry.cylinders));
    writeField(memory_, buffer, parameterHeadsOffset, 4, static_cast<uint64_t>(geometry.heads));
    writeField(memory_, buffer, parameterSectorsOffset, 4,
               static_cast<uint64_t>(geometry.sectorsPerTrack));
    writeField(memory_, buffer, parameter_offset::sectorCount, 8, disk.reportedSectorCount());
    writeField(memory_, buffer, parameter_offset::bytesPerSector, 2, disk.bytesPerSector());
    if (written == parameterBytesV2) {
        writeField(memory_, buffer, parameterTableOffset, 4, noParameterTable);
    }
    succeed(out, 0);
}

void BiosDiskService::identify(DiskBackend& disk, const BiosRegisters& in, BiosRegisters& out) {
    if (const uint16_t failure = disk.identifyFailure(); failure != 0) {
        fail(out, failure);
        return;
    }
    const FarAddress buffer{in.es, in.bx};
    if (!fitsSegment(buffer, identifyBytes)) {
        failWith(out, bios_status::dataBoundary);
        return;
    }
    const DiskIdentity identity = disk.identity();
    uint8_t* target = memory_.at(buffer);
    if (identity.driveData.size() == identifyBytes) {
        std::memcpy(target, identity.driveData.data(), identifyBytes);
        succeed(out, 0);
        return;
    }
    namespace w = identify_word;
    const int64_t sectors = disk.sectorCount();
    // The default geometry of an ATA disk: 16 heads, 63 sectors per track.
    const int64_t ataCylinders = std::min(sectors / (16 * 63), maxIdentifyCylinders);
    IdentifyWords words{};
    words[w::generalConfiguration] = fixedDevice;
    words[w::cylinders] = static_cast<uint16_t>(ataCylinders);
    words[w::heads] = 16;
    words[w::sectorsPerTrack] = 63;
    putAtaString(words, w::serial, w::serialWords, identity.serial);
    putAtaString(words, w::firmware, w::firmwareWords, identity.firmware);
    putAtaString(words, w::model, w::modelWords, identity.model);
    words[w::capabilities] = lbaSupported;
    words[w::validFields] = currentGeometryValid;
    words[w::currentCylinders] = words[w::cylinders];
    words[w::currentHeads] = words[w::heads];
    words[w::currentSectors] = words[w::sectorsPerTrack];
    putNumber(words, w::currentCapacity, 2, static_cast<uint64_t>(ataCylinders * 16 * 63));
    putNumber(words, w::lba28Sectors, 2, static_cast<uint64_t>(std::min(sectors, maxLba28Sectors)));
    words[w::commandSets] = lba48Supported;
    words[w::enabledCommandSets] = lba48Supported;
    putNumber(words, w::lba48Sectors, 4, static_cast<uint64_t>(sectors));
    if (disk.bytesPerSector() != 512) {
        words[w::sectorSize] = logicalSectorLonger;
        putNumber(words, w::wordsPerLogicalSector, 2, disk.bytesPerSector() / 2u);
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        target[2 * i] = lowByte(words[i]);
        target[2 * i + 1] = highByte(words[i]);
    }
    succeed(out, 0);
}
