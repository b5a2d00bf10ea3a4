// The detected disks and the operator's erase settings, one of each per run.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "platform/bios_calls.h"
#include "platform/disk_veto.h"
#include "platform/hidden_sectors.h"
#include "platform/sanitize.h"

// Where a disk keeps the positions of its errors: the first five and the
// last five (slot rule in disks/error_register.h).
inline constexpr int16_t errorSlots = 10;

// What the run did with a disk's own erase.
enum class SanitizeResult : uint8_t {
    // None was asked for.
    notAsked,
    // Asked for, but the drive offers none of the kind (it lacks it, it is
    // frozen, or the erase would reach beyond the disk): not run, and what
    // overwriting does not reach may still hold data.
    notOffered,
    // The drive did not take the command: nothing was erased by it.
    refused,
    succeeded,
    // The drive reports it failed: the disk refuses its data, and is not swept.
    failed,
};

// A disk's own erase in the record, in a build that has it; nothing of it
// in one that has none (KEHRWERK.COM).
template <bool withDriveErase>
struct DiskSanitize {};

template <>
struct DiskSanitize<true> {
    // What the drive offered when it was found.
    SanitizeOffer offer;
    SanitizeResult result = SanitizeResult::notAsked;
    // Of an erase that was run: its command and method (of one that power-on
    // had resumed, `resumed` and the drive's own), and how long it took.
    SanitizeCommand command = SanitizeCommand::none;
    SanitizeMethod method = SanitizeMethod::blockErase;
    bool resumed = false;
    float seconds = 0;
};

constexpr bool sanitizeFailed(const DiskSanitize<false>&) {
    return false;
}
constexpr bool sanitizeFailed(const DiskSanitize<true>& sanitize) {
    return sanitize.result == SanitizeResult::failed;
}
// Asked for and not run: the storage out of the sweeps' reach was left.
constexpr bool sanitizeLeftUndone(const DiskSanitize<false>&) {
    return false;
}
constexpr bool sanitizeLeftUndone(const DiskSanitize<true>& sanitize) {
    return sanitize.result == SanitizeResult::notOffered ||
           sanitize.result == SanitizeResult::refused;
}

struct DiskRecord {
    bool selected = false;
    uint16_t driveNumber = 0;
    // true: the size came from the extended drive parameters and every
    // transfer uses the extended functions; false: cylinder/head/sector.
    bool usesLba = false;
    // Sector numbers and counts are 64-bit: disks of 2^31 sectors and more
    // are common and must be erased whole.
    int64_t sectorCount = 0;
    int16_t bytesPerSector = 0;
    // Function 41h found the BIOS extensions, of this version (AH of its
    // answer, such as 30h).
    bool hasExtensions = false;
    uint8_t extensionsVersion = 0;
    // Function 48h reported more sectors than any transfer can address; the
    // size then came from function 08h.
    bool countBeyondReach = false;
    // From function 08h: cylinders 1..1024, heads 1..256 and sectors per
    // track; all -1 when that function failed (then usesLba is true).
    int16_t cylinders = 0;
    int16_t heads = 0;
    int16_t sectorsPerTrack = 0;
    // The BIOS's hard-disk count (DL of function 08h, as far as the scan had
    // seen it when it found this disk) includes this drive.
    bool countedByBios = false;
    // As wide as the sector numbers: a big disk whose every transfer fails
    // has more errors than 32 bits count.
    int64_t errorCount = 0;
    // The identity the drive gives through function 25h, with its own
    // blanks. When the function failed they are empty, and
    // `identifyFailureAx` holds the AX it failed with.
    bool identifyFailed = false;
    uint16_t identifyFailureAx = 0;
    TextOf<8> firmwareText;
    TextOf<40> modelText;
    TextOf<20> serialText;
    int64_t errorPositions[errorSlots] = {};
    // Sectors the drive holds beyond sectorCount: no run reaches them. Each
    // kind's count is at most maxHiddenSectors.
    HiddenSectors hidden;
    // Those of the drive's own count that the BIOS left out of sectorCount
    // (an old BIOS reaches only the whole cylinders of its geometry): no run
    // reaches them either.
    int64_t beyondBios = 0;
    // Of a chosen disk: why the machine vetoed it right before its first
    // write, which then never came; none while it takes part in the run.
    DiskVeto notErased = DiskVeto::none;
    [[no_unique_address]] DiskSanitize<buildHasDriveErase> sanitize;
};

// The bytes the disk holds, in double precision.
constexpr double diskBytes(const DiskRecord& disk) {
    return static_cast<double>(disk.sectorCount) * static_cast<double>(disk.bytesPerSector);
}

// The capacity in gigabytes of 2^30 bytes, as the disk list and the report show it.
constexpr double capacityGigabytes(const DiskRecord& disk) {
    return diskBytes(disk) / 1073741824.0;
}

// The scan lists at most this many disks, as many as the platform's build
// lists (four in KEHRWERK.COM); the room for one more is never used.
inline constexpr int16_t maxDisks = listedHardDisks;

struct DiskTable {
    int16_t diskCount = 0;
    DiskRecord records[maxDisks + 1];
};

// True when a chosen disk has counted an error, or its own erase failed.
constexpr bool chosenDisksHaveErrors(const DiskTable& table) {
    for (int16_t d = 0; d < table.diskCount; ++d) {
        if (table.records[d].selected &&
            (table.records[d].errorCount > 0 || sanitizeFailed(table.records[d].sanitize))) {
            return true;
        }
    }
    return false;
}

// True when the machine vetoed a chosen disk right before its first write:
// the run erased it not at all.
constexpr bool chosenDiskNotErased(const DiskTable& table) {
    for (int16_t d = 0; d < table.diskCount; ++d) {
        if (table.records[d].selected && table.records[d].notErased != DiskVeto::none) {
            return true;
        }
    }
    return false;
}

// True when a chosen disk that the run erased holds sectors beyond those
// it swept: hidden by the drive, or beyond the BIOS's reach; or storage
// beyond them that its own erase, asked for, did not reach.
constexpr bool erasedDisksKeepSectors(const DiskTable& table) {
    for (int16_t d = 0; d < table.diskCount; ++d) {
        const DiskRecord& disk = table.records[d];
        // Every count is 0 or more.
        if (disk.selected && disk.notErased == DiskVeto::none &&
            ((disk.hidden.byHpa | disk.hidden.byDco | disk.beyondBios) != 0 ||
             sanitizeLeftUndone(disk.sanitize))) {
            return true;
        }
    }
    return false;
}

// The drive letter of disk d on screen and in the report: C for the first,
// D, E and on to R for the sixteenth.
static_assert(maxDisks <= 'Z' - 'C' + 1, "every disk has a drive letter");
inline constexpr char driveLetter(int16_t d) {
    return static_cast<char>(d + 67);
}

struct EraseSettings {
    int16_t passCount = 0;
    int16_t unverifiedPasses = 0;
    int16_t verifyCount = 0;
};

inline constexpr EraseSettings defaultSettings{4, 1, 1};

// The ranges the menu keeps the settings in: 1..100 passes, of which
// 0..passCount-1 are unverified, and 0..9 verifications.
inline constexpr int16_t maxPassCount = 100;
inline constexpr int16_t maxVerifyCount = 9;

constexpr bool settingsInRange(const EraseSettings& settings) {
    return settings.passCount >= 1 && settings.passCount <= maxPassCount &&
           settings.unverifiedPasses >= 0 && settings.unverifiedPasses < settings.passCount &&
           settings.verifyCount >= 0 && settings.verifyCount <= maxVerifyCount;
}
