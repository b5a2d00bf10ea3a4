#include <algorithm>
#include <utility>

#include "platform/pc/faulty_disk.h"

namespace {
// Any change will do; this one leaves no byte as it was.
constexpr uint8_t corruption = 0x5A;

bool touches(const std::vector<SectorRange>& ranges, int64_t first, int64_t count) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const SectorRange& range) { return range.overlaps(first, count); });
}
}  // namespace

void FaultyDisk::corruptRead(int64_t first, int64_t count, uint8_t* target) const {
    if (!touches(faults_.corrupt, first, count)) {
        return;
    }
    const uint16_t sectorBytes = bytesPerSector();
    for (int64_t k = 0; k < count; ++k) {
        if (!touches(faults_.corrupt, first + k, 1)) {
            continue;
        }
        uint8_t* data = target + static_cast<std::size_t>(k) * sectorBytes;
        for (uint16_t i = 0; i < sectorBytes; ++i) {
            data[i] ^= corruption;
        }
    }
}

uint8_t FaultyDisk::readSectors(int64_t first, uint16_t count, uint8_t* target) {
    if (touches(faults_.failRead, first, count)) {
        return bios_status::uncorrectableRead;
    }
    const uint8_t status = inner_.readSectors(first, count, target);
    if (status == bios_status::ok) {
        corruptRead(first, count, target);
    }
    return status;
}

uint8_t FaultyDisk::writeSectors(int64_t first, uint16_t count, const uint8_t* source) {
    if (touches(faults_.failWrite, first, count)) {
        return bios_status::writeFault;
    }
    unflushedWrites_ = true;
    return inner_.writeSectors(first, count, source);
}

uint8_t FaultyDisk::writeBlocks(int64_t first, uint16_t blockSectors, const uint8_t* const* sources,
                                int blocks) {
    if (touches(faults_.failWrite, first, int64_t{blockSectors} * blocks)) {
        return bios_status::writeFault;
    }
    unflushedWrites_ = true;
    return inner_.writeBlocks(first, blockSectors, sources, blocks);
}

uint8_t FaultyDisk::readRun(int64_t first, int64_t sectors, uint8_t*& data) {
    if (touches(faults_.failRead, first, sectors)) {
        return bios_status::uncorrectableRead;
    }
    const uint8_t status = inner_.readRun(first, sectors, data);
    if (status == bios_status::ok) {
        corruptRead(first, sectors, data);
    }
    return status;
}

uint8_t FaultyDisk::reset() {
    if (faults_.failReset) {
        return bios_status::resetFailed;
    }
    return inner_.reset();
}

uint8_t FaultyDisk::flush() {
    // The disk beneath still flushes, so its writes are as safe as they can be.
    unflushedWrites_ = false;
    const uint8_t status = inner_.flush();
    return faults_.failFlush ? bios_status::writeFault : status;
}

uint8_t FaultyDisk::release() {
    // Releasing flushes what was written since the last flush; that flush fails too.
    const uint8_t status = inner_.release();
    const bool flushFails = faults_.failFlush && std::exchange(unflushedWrites_, false);
    return flushFails ? bios_status::writeFault : status;
}

uint16_t FaultyDisk::identifyFailure() const {
    return faults_.identifyFailureAx != 0 ? faults_.identifyFailureAx : inner_.identifyFailure();
}
