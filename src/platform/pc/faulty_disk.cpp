#include <algorithm>
#include <utility>

#include "platform/pc/faulty_disk.h"

namespace {
// Any change will do; this one leaves no byte as it was.
constexpr uint8_t corruption = 0x5A;

bool touches(const std::vector<SectorRange>& ranges, int64_t first, uint16_t count) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const SectorRange& range) { return range.overlaps(first, count); });
}
}  // namespace

uint8_t FaultyDisk::readSectors(int64_t first, uint16_t count, uint8_t* target) {
    if (touches(faults_.failRead, first, count)) {
        return bios_status::uncorrectableRead;
    }
    const uint8_t status = inner_.readSectors(first, count, target);
    if (status != bios_status::ok) {
        return status;
    }
    const uint16_t sectorBytes = bytesPerSector();
    for (uint16_t k = 0; k < count; ++k) {
        if (!touches(faults_.corrupt, first + k, 1)) {
            continue;
        }
        uint8_t* data = target + static_cast<std::size_t>(k) * sectorBytes;
        for (uint16_t i = 0; i < sectorBytes; ++i) {
            data[i] ^= corruption;
        }
    }
    return bios_status::ok;
}

uint8_t FaultyDisk::writeSectors(int64_t first, uint16_t count, const uint8_t* source) {
    if (touches(faults_.failWrite, first, count)) {
        return bios_status::writeFault;
    }
    unflushedWrites_ = true;
    return inner_.writeSectors(first, count, source);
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
