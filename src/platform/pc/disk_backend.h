// A disk as the emulated PC's BIOS sees it: a run of sectors of one size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hidden_sectors.h"

// How the BIOS presents a disk.
enum class BiosMode {
    // Extensions version 30h; function 48h reports the size.
    extended,
    // Extensions present, but function 48h fails.
    extendedWithoutParameters,
    // No extensions: cylinder/head/sector functions only.
    chsOnly,
};

// The identity that function 25h lays out as ATA IDENTIFY DEVICE data.
struct DiskIdentity {
    std::string model;     // up to 40 characters
    std::string serial;    // up to 20 characters
    std::string firmware;  // up to 8 characters
    // The drive's own IDENTIFY DEVICE data (identifyBytes), which function
    // 25h answers with as it stands; empty: laid out from the texts above.
    std::vector<uint8_t> driveData = {};
};

// BIOS status bytes (AH after a failed call).
namespace bios_status {
inline constexpr uint8_t ok = 0x00;
inline constexpr uint8_t badCommand = 0x01;
inline constexpr uint8_t sectorNotFound = 0x04;
inline constexpr uint8_t resetFailed = 0x05;
// The buffer would run past the end of its segment or of memory.
inline constexpr uint8_t dataBoundary = 0x09;
inline constexpr uint8_t uncorrectableRead = 0x10;
inline constexpr uint8_t controllerFailure = 0x20;
inline constexpr uint8_t timeout = 0x80;
// The drive was released and takes no calls any more.
inline constexpr uint8_t driveNotReady = 0xAA;
inline constexpr uint8_t writeFault = 0xCC;
}  // namespace bios_status

class DiskBackend {
  public:
    virtual ~DiskBackend() = default;

    virtual int64_t sectorCount() const = 0;
    // The count function 48h reports. Normally the real count; a disk can
    // report a larger one, as BIOSes do for disks they cannot describe.
    virtual uint64_t reportedSectorCount() const { return static_cast<uint64_t>(sectorCount()); }
    virtual uint16_t bytesPerSector() const = 0;
    virtual BiosMode biosMode() const = 0;
    virtual DiskIdentity identity() const = 0;

    // Each returns a BIOS status byte, bios_status::ok on success. The
    // service has checked that the range lies on the disk.
    virtual uint8_t readSectors(int64_t first, uint16_t count, uint8_t* target) = 0;
    virtual uint8_t writeSectors(int64_t first, uint16_t count, const uint8_t* source) = 0;
    virtual uint8_t reset() = 0;
    // Puts every write so far on stable storage (the medium itself, past any
    // write cache of the drive).
    virtual uint8_t flush() { return bios_status::ok; }
    // Gives up the machine's claim on the disk, so that others may use it;
    // no transfer or flush follows. Its status is that of putting the last
    // writes on stable storage. Releasing again changes nothing and returns ok.
    virtual uint8_t release() { return bios_status::ok; }

    // The batched transfer of whole blocks. Each returns bios_status::ok when
    // the whole run was moved; any other status tells nothing of which part
    // was, and the caller moves the blocks one by one. A disk that has no
    // faster way than one transfer per block keeps these defaults, which
    // refuse. The service has checked that the run lies on the disk.
    //
    // Writes `blocks` blocks of `blockSectors` sectors from `first` on,
    // block i from `sources[i]`; returns once they are written as
    // writeSectors would have written them.
    virtual uint8_t writeBlocks(int64_t /*first*/, uint16_t /*blockSectors*/,
                                const uint8_t* const* /*sources*/, int /*blocks*/) {
        return bios_status::badCommand;
    }
    // Reads `sectors` sectors from `first` on into an area of the disk's own
    // and points `data` at it; the caller may change the bytes there, which
    // stay until the next call on the disk.
    virtual uint8_t readRun(int64_t /*first*/, int64_t /*sectors*/, uint8_t*& /*data*/) {
        return bios_status::badCommand;
    }
    // 0: function 25h succeeds; otherwise the AX it fails with.
    virtual uint16_t identifyFailure() const { return 0; }
    // The sectors the drive holds beyond sectorCount(), which no call reaches.
    virtual HiddenSectors hiddenSectors() const { return {}; }
};
