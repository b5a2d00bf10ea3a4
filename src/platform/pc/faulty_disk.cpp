/*
 * Checks a transfer against the fault ranges with failureOf before the disk beneath sees it, and
 * passes data that was read successfully through corrupt. Blocking and started runs share these
 * two helpers, so both meet the same faults. Writes set a flag that flush clears and release
 * consults to decide whether a failing flush must be reported.
 */
#include <algorithm>
#include <utility>

#include "platform/pc/faulty_disk.h"

namespace {
// Any change will do; this one leaves no byte as it was.
constexpr uint8_t corruption = 0x5A;

// An empty list touches nothing. With a range of 10 to 12, a run of 4 from sector 7 ends at 10 and
// touches it, while a run of 3 ends at 9 and does not.
bool touches(const std::vector<SectorRange>& ranges, int64_t first, int64_t count) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const SectorRange& range) { return range.overlaps(first, count); });
}
}  // namespace

uint8_t FaultyDisk::failureOf(bool write, const DiskRun& run) const {
    if (write) {
        return touches(faults_.failWrite, run.firstSector, run.sectors()) ? bios_status::writeFault
                                                                          : bios_status::ok;
    }
    return touches(faults_.failRead, run.firstSector, run.sectors())
               ? bios_status::uncorrectableRead
               : bios_status::ok;
}

uint8_t FaultyDisk::writeBlockRun(const DiskRun& run, const uint8_t* const* sources) {
    if (const uint8_t failure = failureOf(true, run); failure != bios_status::ok) {
        return failure;
    }
    unflushedWrites_ = true;
    return ForwardingDisk::writeBlockRun(run, sources);
}

uint8_t FaultyDisk::readBlockRun(const DiskRun& run, uint8_t* target, uint8_t*& data) {
    if (const uint8_t failure = failureOf(false, run); failure != bios_status::ok) {
        return failure;
    }
    const uint8_t status = ForwardingDisk::readBlockRun(run, target, data);
    if (status == bios_status::ok) {
        corrupt(run, data);
    }
    return status;
}

void FaultyDisk::corrupt(const DiskRun& run, uint8_t* data) const {
    if (!touches(faults_.corrupt, run.firstSector, run.sectors())) {
        return;
    }
    const uint16_t sectorBytes = bytesPerSector();
    for (int64_t k = 0; k < run.sectors(); ++k) {
        // Each sector is tested on its own: for a run of 8 from sector 100 and a range of 102 to
        // 103, only k = 2 and 3 are altered. A sector in two overlapping ranges is still altered
        // once; a second XOR would restore it.
        if (!touches(faults_.corrupt, run.firstSector + k, 1)) {
            continue;
        }
        uint8_t* sector = data + static_cast<std::size_t>(k) * sectorBytes;
        for (uint16_t i = 0; i < sectorBytes; ++i) {
            sector[i] ^= corruption;
        }
    }
}

RunTicket FaultyDisk::startWriteRun(const DiskRun& run, const uint8_t* const* sources) {
    if (const uint8_t failure = failureOf(true, run); failure != bios_status::ok) {
        // The ticket keeps the direction and the run, from which finishRun and runFinishable work
        // out the failure again.
        return RunTicket{true, run, failure};
    }
    unflushedWrites_ = true;
    return inner().startWriteRun(run, sources);
}

RunTicket FaultyDisk::startReadRun(const DiskRun& run) {
    if (const uint8_t failure = failureOf(false, run); failure != bios_status::ok) {
        return RunTicket{false, run, failure};
    }
    return inner().startReadRun(run);
}

// Whether a run failed here the faults tell again, as they do not change;
// every other ticket goes back to the disk beneath, one that failed there
// too.
uint8_t FaultyDisk::finishRun(const RunTicket& ticket, uint8_t*& data) {
    if (const uint8_t failure = failureOf(ticket.write, ticket.run); failure != bios_status::ok) {
        return failure;
    }
    const uint8_t status = inner().finishRun(ticket, data);
    if (!ticket.write && status == bios_status::ok) {
        corrupt(ticket.run, data);
    }
    return status;
}

bool FaultyDisk::runFinishable(const RunTicket& ticket) {
    // A run that failed here is finishable at once, and the disk beneath is not asked about a
    // ticket it never gave.
    return failureOf(ticket.write, ticket.run) != bios_status::ok || inner().runFinishable(ticket);
}

uint8_t FaultyDisk::reset() {
    if (faults_.failReset) {
        return bios_status::resetFailed;
    }
    return ForwardingDisk::reset();
}

uint8_t FaultyDisk::flush() {
    // The disk beneath still flushes, so its writes are as safe as they can be.
    unflushedWrites_ = false;
    const uint8_t status = ForwardingDisk::flush();
    return faults_.failFlush ? bios_status::writeFault : status;
}

uint8_t FaultyDisk::release() {
    // Releasing flushes what was written since the last flush; that flush fails too.
    const uint8_t status = ForwardingDisk::release();
    // The flag is cleared here only when the fault is set, so a second release without new writes
    // in between returns the status of the disk beneath.
    const bool flushFails = faults_.failFlush && std::exchange(unflushedWrites_, false);
    return flushFails ? bios_status::writeFault : status;
}

uint16_t FaultyDisk::identifyFailure() const {
    return faults_.identifyFailureAx != 0 ? faults_.identifyFailureAx
                                          : ForwardingDisk::identifyFailure();
}
