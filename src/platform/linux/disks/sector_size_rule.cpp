/*
 * Checks a disk's sector size against the general limits, then against the size asked for, then
 * against what the BIOS mode can address; the first rule broken names the refusal.
 */
#include "platform/linux/disks/sector_size_rule.h"

namespace {
constexpr uint32_t smallestSector = 512;
// A sweep's block holds at least one sector.
constexpr uint32_t largestSector = blockBytes;
}  // namespace

bool supportedSectorSize(uint32_t size) {
    // A power of two has one bit set, so the last test gives 0 for 4096 but 2048 for 3072.
    return size >= smallestSector && size <= largestSector && (size & (size - 1)) == 0;
}

std::optional<Refusal> sectorSizeRefusal(const DiskRequest& request, bool blockDevice,
                                         uint32_t sectorSize) {
    Refusal refusal = refusalOf(RefusalKind::unsupportedSectorSize);
    refusal.sectorSize = sectorSize;
    if (!supportedSectorSize(sectorSize)) {
        return refusal;
    }
    if (blockDevice && request.sectorSizeGiven && request.sectorSize != sectorSize) {
        refusal.kind = RefusalKind::sectorSizeNotAsked;
        refusal.askedSectorSize = request.sectorSize;
        return refusal;
    }
    if (request.mode != BiosMode::extended && sectorSize != chsSectorBytes) {
        refusal.kind = RefusalKind::sectorSizeWithoutExtensions;
        return refusal;
    }
    return std::nullopt;
}
