// Interrupt 13h of an emulated PC, over a list of disk backends.
//
// Decodes the registers and packets of functions 00h, 02h, 03h, 08h, 25h,
// 41h, 42h, 43h and 48h exactly as a PC BIOS lays them out and carries them
// out on the backends. Function 25h answers with the drive's own identify
// data where the backend has it. Drive numbers start at 80h in the order the
// disks were added, as many as the program lists (listedHardDisks: 80h to
// 8Fh for sixteen), which function 08h counts. Failures come back as a BIOS
// gives them: carry set, status in AH. A released drive fails every call
// with status AAh (drive not ready).
#pragma once

#include <memory>
#include <vector>

#include "platform/bios_calls.h"
#include "platform/block_runner.h"
#include "platform/pc/compare_workers.h"
#include "platform/pc/conventional_memory.h"
#include "platform/pc/disk_backend.h"

// The cylinder/head/sector geometry function 08h reports for a disk, as a
// BIOS translates it: 63 sectors per track, the fewest heads of 16, 32, 64,
// 128 and 255 that keep the cylinders within 1024, the cylinders capped at
// 1024. Disks smaller than one 16-head cylinder get fewer heads (and fewer
// sectors per track below one track). Only these sectors are reachable by
// the cylinder/head/sector functions.
struct BiosGeometry {
    int32_t cylinders = 0;
    int32_t heads = 0;
    int32_t sectorsPerTrack = 0;
    int64_t sectors() const { return static_cast<int64_t>(cylinders) * heads * sectorsPerTrack; }
};

// No geometry (all 0) for a disk without sectors.
BiosGeometry biosGeometry(int64_t sectorCount);

// The Disk Address Packet at `address`, read as the BIOS reads it: byte by
// byte within its segment.
DiskAddressPacket packetAt(const ConventionalMemory& memory, FarAddress address);

class BiosDiskService final : public BlockRunner {
  public:
    explicit BiosDiskService(ConventionalMemory& memory) : memory_(memory) {}

    // The backend must outlive the service. A disk added after listedHardDisks
    // others gets no drive number and is never served.
    void addDisk(DiskBackend& disk) {
        if (disks_.size() < static_cast<std::size_t>(listedHardDisks)) {
            disks_.push_back(Drive{&disk, false, {}});
        }
    }
    std::size_t diskCount() const { return disks_.size(); }

    void call(const BiosRegisters& in, BiosRegisters& out);
    // Flushes the disk's writes to stable storage; returns AX as a BIOS call
    // would (0, or the status in the high byte).
    uint16_t flush(uint8_t drive);
    // Releases the disk's backend; from now on every call for the drive fails.
    void release(uint8_t drive);
    bool released(uint8_t drive) const;
    // What the disk's backend hides beyond its sectors; none for a drive
    // that does not exist or was released.
    HiddenSectors hiddenSectors(uint8_t drive);
    // The sectors of the disk's backend, whatever part of them the functions
    // of its BIOS mode tell of; 0 for a drive that does not exist or was
    // released.
    int64_t sectorCount(uint8_t drive);

    // The runner of the platform seam, on the disk backends' runs: the
    // service takes the runs that functions 42h and 43h would take block by
    // block, at most maxInFlight() of a drive at once, and starts them on
    // the disk backend (DiskBackend::startWriteRun). It refuses a run when
    // it takes none, when its drive, range or buffers are ones that those
    // functions would refuse, or when the disk has only the
    // cylinder/head/sector functions, whose geometry reaches only part of
    // it. A read run is compared, where the disk put it, when it is
    // finished. A reset and a flush go to the backend, which waits for what
    // is in flight. The service keeps the one queue of the runs started on
    // each drive, with each run's ticket (DiskBackend::startWriteRun): the
    // layers of a disk beneath keep nothing of the order of its runs.
    int16_t maxInFlight() override { return maxInFlight_; }
    bool start(const BlockRun& run) override;
    RunResult finish(uint8_t drive) override;
    // Waits until a drive's first run in flight is done (waitForRun), the
    // drives taking turns from the one after the drive named last. With
    // compare workers, a read run is done once it is compared: await() takes
    // its data from the disk as it lands and hands its comparison to them.
    uint8_t await() override;
    // Read runs that await() finds landed are compared on up to `threads`
    // workers (never more than the disks added), the calling thread waiting
    // for the disks meanwhile; with 1 or fewer, and for the runs finished
    // without await(), the calling thread compares. The results, and the
    // order in which the runs of a drive finish, stay as they are.
    void compareOnWorkers(int threads) { workerThreads_ = threads; }
    // How many runs of a drive the service keeps in flight at once, 0 to
    // maxRunsInFlight (the default): with 0 it takes none, as a machine
    // that moves no runs of its own; with 1 each run is finished before the
    // next starts.
    void setMaxInFlight(int16_t runs) { maxInFlight_ = runs; }
    int16_t runsInFlight(uint8_t drive) const;
    // Whether a run in flight writes from, or is compared with, any of the
    // `bytes` bytes from `first` on.
    bool inFlightUses(const uint8_t* first, std::size_t bytes) const;

  private:
    // A run the service started: the disk's ticket of it, and the bytes it
    // writes from or is compared with, block by block. A read run that
    // await() took from the disk has `landed`, the status the disk gave, and
    // where that is ok its comparison posted to the workers.
    struct StartedRun {
        RunTicket ticket;
        uint32_t bytesPerBlock = 0;
        const uint8_t* buffers[maxRunBlocks] = {};
        bool landed = false;
        uint8_t landedStatus = bios_status::ok;
        CompareWorkers::Comparison comparison;
    };
    // The runs started on a drive and not yet finished, the oldest first;
    // they finish in the order they started.
    class DriveRuns {
      public:
        int16_t count() const { return count_; }
        bool empty() const { return count_ == 0; }
        // Room for one more, at the end. Where there is none, the program
        // ends before anything of the run is in flight: a run past the
        // room would have its outcome go to another.
        StartedRun& push();
        // REQUIRES (of oldest, pop and at): a run at that place.
        StartedRun& oldest() { return at(0); }
        const StartedRun& at(int16_t i) const { return runs_[(first_ + i) % maxRunsInFlight]; }
        StartedRun& at(int16_t i) { return runs_[(first_ + i) % maxRunsInFlight]; }
        void pop();
        void clear() { count_ = 0; }

      private:
        StartedRun runs_[maxRunsInFlight];
        int16_t first_ = 0;
        int16_t count_ = 0;
    };
    struct Drive {
        DiskBackend* disk = nullptr;
        bool released = false;
        DriveRuns runs;
    };
    // The drive of this number, or null when there is none.
    Drive* driveFor(uint8_t drive);
    void transferChs(DiskBackend& disk, const BiosRegisters& in, BiosRegisters& out);
    void transferExtended(DiskBackend& disk, const BiosRegisters& in, BiosRegisters& out);
    void driveParameters(DiskBackend& disk, BiosRegisters& out);
    void extendedParameters(DiskBackend& disk, const BiosRegisters& in, BiosRegisters& out);
    void identify(DiskBackend& disk, const BiosRegisters& in, BiosRegisters& out);
    // Moves `count` sectors between the disk and memory at `buffer`.
    uint8_t move(DiskBackend& disk, bool write, int64_t first, uint16_t count, FarAddress buffer);
    // The drive of a run that the service takes on, or null.
    Drive* runDrive(const BlockRun& run);
    // The bytes of each block of a run in memory, when function 43h would
    // take them; false when it would not.
    bool writeSources(const BlockRun& run, uint32_t blockBytes, const uint8_t** sources);
    // The same for what a read run is compared with: only the end of memory
    // bounds it, as the far-memory comparison.
    bool comparedBytes(const BlockRun& run, uint32_t blockBytes, const uint8_t** buffers);
    // await() with compare workers.
    uint8_t awaitCompared();
    // Takes the read run's data from the disk and posts its comparison.
    void land(Drive& drive, StartedRun& started);
    // Until no comparison of the drive's runs is left with the workers.
    void settleComparisons(Drive& drive);

    ConventionalMemory& memory_;
    std::vector<Drive> disks_;
    int16_t maxInFlight_ = maxRunsInFlight;
    // The drive await() named last.
    uint8_t lastAwaited_ = 0;
    int workerThreads_ = 0;
    // Made when the first comparison is posted; ended before the drives,
    // whose runs hold what the workers compare.
    std::unique_ptr<CompareWorkers> workers_;
};
