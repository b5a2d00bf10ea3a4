// A disk as the emulated PC's BIOS sees it: a run of sectors of one size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bios_calls.h"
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

// Consecutive blocks of a disk: `blockCount` blocks of `blockSectors`
// sectors each from `firstSector` on. One BIOS transfer is a run of one
// block; the sweeps' batched transfer hands on longer ones.
struct DiskRun {
    int64_t firstSector = 0;
    uint16_t blockSectors = 0;
    int16_t blockCount = 1;

    int64_t sectors() const { return int64_t{blockSectors} * blockCount; }
};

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
    // 0: function 25h succeeds; otherwise the AX it fails with.
    virtual uint16_t identifyFailure() const { return 0; }
    // The sectors the drive holds beyond sectorCount(), which no call reaches.
    virtual HiddenSectors hiddenSectors() const { return {}; }

    // The one road of data to and from the disk. Each returns a BIOS status
    // byte, bios_status::ok on success; the service has checked that the run
    // lies on the disk. A run of one block is a BIOS transfer, whose status
    // the operator is shown. A longer run is the batched transfer: any status
    // but ok tells nothing of which part moved, and the caller moves the
    // blocks one by one. A disk with no faster way than one transfer per
    // block refuses longer runs with bios_status::badCommand.
    //
    // Writes block i of the run from `sources[i]`; returns once the run is
    // written.
    virtual uint8_t writeBlockRun(const DiskRun& run, const uint8_t* const* sources) = 0;
    // Reads the run into `target`, its blocks one after another, or, when
    // `target` is null, into an area of the disk's own. `data` then points at
    // the run's bytes (at `target` when given); the caller may change them, and
    // those in the disk's area stay until the next call on the disk.
    virtual uint8_t readBlockRun(const DiskRun& run, uint8_t* target, uint8_t*& data) = 0;

    virtual uint8_t reset() = 0;
    // Puts every write so far on stable storage (the medium itself, past any
    // write cache of the drive).
    virtual uint8_t flush() { return bios_status::ok; }
    // Gives up the machine's claim on the disk, so that others may use it;
    // no transfer or flush follows. Its status is that of putting the last
    // writes on stable storage. Releasing again changes nothing and returns ok.
    virtual uint8_t release() { return bios_status::ok; }

    // `count` sectors from `first` on, as a run of one block.
    uint8_t readSectors(int64_t first, uint16_t count, uint8_t* target) {
        uint8_t* data = nullptr;
        return readBlockRun({first, count, 1}, target, data);
    }
    uint8_t writeSectors(int64_t first, uint16_t count, const uint8_t* source) {
        return writeBlockRun({first, count, 1}, &source);
    }
};

// A disk backend that hands every call to the disk beneath: a layer over a
// disk overrides only what it changes.
class ForwardingDisk : public DiskBackend {
  public:
    // The disk beneath must outlive this one.
    explicit ForwardingDisk(DiskBackend& inner) : inner_(inner) {}

    int64_t sectorCount() const override { return inner_.sectorCount(); }
    uint64_t reportedSectorCount() const override { return inner_.reportedSectorCount(); }
    uint16_t bytesPerSector() const override { return inner_.bytesPerSector(); }
    BiosMode biosMode() const override { return inner_.biosMode(); }
    DiskIdentity identity() const override { return inner_.identity(); }
    uint16_t identifyFailure() const override { return inner_.identifyFailure(); }
    HiddenSectors hiddenSectors() const override { return inner_.hiddenSectors(); }
    uint8_t writeBlockRun(const DiskRun& run, const uint8_t* const* sources) override {
        return inner_.writeBlockRun(run, sources);
    }
    uint8_t readBlockRun(const DiskRun& run, uint8_t* target, uint8_t*& data) override {
        return inner_.readBlockRun(run, target, data);
    }
    uint8_t reset() override { return inner_.reset(); }
    uint8_t flush() override { return inner_.flush(); }
    uint8_t release() override { return inner_.release(); }

  private:
    DiskBackend& inner_;
};
