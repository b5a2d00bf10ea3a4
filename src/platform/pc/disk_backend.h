// A disk as the emulated PC's BIOS sees it: a run of sectors of one size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/bios_calls.h"
#include "platform/block_run.h"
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

// The most runs of one disk started and not yet finished: those the sweeps
// keep in flight.
inline constexpr int maxStartedRuns = maxRunsInFlight;

// What a disk gives back for a run it started. The caller keeps it, the
// tickets of a disk in the order their runs started, and hands each back to
// finishRun in that order; the disk keeps nothing of the order of its runs.
struct RunTicket {
    bool write = false;
    DiskRun run;
    // Not ok: the run was over before anything of it was in flight, with
    // this status, as the first layer of the disk that saw it answered.
    uint8_t status = bios_status::ok;
    // The disk's own handle of what it has in flight for the run.
    int batch = -1;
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
    // the operator is shown. A longer run is what the defaults of the started
    // form below move: any status but ok tells nothing of which part moved,
    // and the caller moves the blocks one by one. A disk with no faster way
    // than one transfer per block refuses longer runs with
    // bios_status::badCommand, and so may a disk with a started form of its
    // own, which moves every longer run.
    //
    // Writes block i of the run from `sources[i]`; returns once the run is
    // written.
    virtual uint8_t writeBlockRun(const DiskRun& run, const uint8_t* const* sources) = 0;
    // Reads the run into `target`, its blocks one after another, or, when
    // `target` is null, into an area of the disk's own (for the defaults of
    // the started form; a disk with a started form of its own may refuse
    // that). `data` then points at the run's bytes (at `target` when given);
    // the caller may change them, and those in the disk's area stay until
    // the next call on the disk.
    virtual uint8_t readBlockRun(const DiskRun& run, uint8_t* target, uint8_t*& data) = 0;

    // Longer runs apart in time, so that a disk works on one while the
    // caller does other things, and several disks work at once:
    // startWriteRun and startReadRun start a run, return at once, and give
    // its ticket; finishRun waits until the ticket's run is done and returns
    // its status as writeBlockRun and readBlockRun do, a read run's data in
    // an area of the disk's own. A started run is in flight until then.
    // REQUIRES: fewer than maxStartedRuns runs started and not finished when
    // one starts; each ticket finished once, the disk's tickets in the
    // order they were given.
    //
    // Memory: a write run's sources (the bytes, not the array naming them)
    // stay unchanged until its finishRun returns. A read run's data stays
    // valid until the disk's next finishRun or release.
    //
    // Meanwhile runs of one block (the BIOS transfers) go at once, beside the
    // started runs, on other blocks; reset() waits until nothing is in
    // flight, and the started runs keep their outcome for finishRun; flush()
    // waits for every started run to be done before it flushes; release()
    // waits for every started run and forgets them.
    //
    // The defaults, for a disk with no faster way, write a write run as it
    // starts (its status in the ticket) and read a read run as it is
    // finished, through the disk's own writeBlockRun and readBlockRun. ForwardingDisk keeps them
    // too, so a layer's own rules for runs hold in both forms; a layer that passes the asynchronous
    // form on to the disk beneath overrides all of it.
    virtual RunTicket startWriteRun(const DiskRun& run, const uint8_t* const* sources);
    virtual RunTicket startReadRun(const DiskRun& run);
    virtual uint8_t finishRun(const RunTicket& ticket, uint8_t*& data);
    // Without waiting: whether finishRun of the ticket, the oldest of those
    // not yet finished, would return without waiting for the disk.
    virtual bool runFinishable(const RunTicket& /*ticket*/) { return true; }
    // A descriptor that poll(2) finds readable once runFinishable() may have
    // turned true; -1 where runFinishable() cannot be waited for that way.
    virtual int runCompletions() const { return -1; }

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

// A disk, and the ticket of its oldest run not yet finished; null when it
// has none.
struct DiskInFlight {
    DiskBackend* disk = nullptr;
    const RunTicket* oldest = nullptr;
};

// Waits until one of `disks` with a run in flight can finish its oldest
// without waiting for the disk, or cannot tell (then its finishRun waits);
// returns its index. The disks are looked at in turn from the one after
// `after` on, so that none is passed over while others keep finishing.
// -1 when none of them has a run in flight.
int waitForRun(std::span<const DiskInFlight> disks, int after = -1);

// A disk backend that hands every call to the disk beneath: a layer over a
// disk overrides only what it changes.
class ForwardingDisk : public DiskBackend {
  public:
    // The disk beneath must outlive this one.
    explicit ForwardingDisk(DiskBackend& inner) : inner_(inner) {}
    // The asynchronous form keeps the defaults (see DiskBackend).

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

  protected:
    DiskBackend& inner() { return inner_; }
    const DiskBackend& inner() const { return inner_; }

  private:
    DiskBackend& inner_;
};
