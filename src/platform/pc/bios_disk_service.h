// Interrupt 13h of an emulated PC, over a list of disk backends.
//
// Decodes the registers and packets of functions 00h, 02h, 03h, 08h, 25h,
// 41h, 42h, 43h and 48h exactly as a PC BIOS lays them out and carries them
// out on the backends. Function 25h answers with the drive's own identify
// data where the backend has it. Drive numbers start at 80h in the order the
// disks were added. Failures come back as a BIOS gives them: carry set,
// status in AH. A released drive fails every call with status AAh (drive not
// ready).
#pragma once

#include <vector>

#include "platform/bios_registers.h"
#include "platform/pc/conventional_memory.h"
#include "platform/pc/disk_backend.h"
#include "platform/platform.h"

// The drive number of the first disk added; the others follow in order.
inline constexpr uint8_t firstHardDisk = 0x80;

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

class BiosDiskService {
  public:
    explicit BiosDiskService(ConventionalMemory& memory) : memory_(memory) {}

    // The backend must outlive the service.
    void addDisk(DiskBackend& disk) { disks_.push_back({&disk, false}); }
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

    // The batched transfer of the platform seam, on the disk backends'
    // writeBlocks and readRun. A run is refused (false) when batched
    // transfers are switched off, when its drive, range or buffers are ones
    // that functions 42h and 43h would refuse, or when the disk has only the
    // cylinder/head/sector functions, whose geometry reaches only part of it.
    bool writeBlockRun(const BlockRun& run);
    bool readBlockRun(const BlockRun& run);
    // Compares block `block` of the last read run, while no other run came
    // after it; false when there is none.
    bool equalReadBack(int16_t block, const uint8_t* expected, uint16_t bytes) const;
    // On by default; off, every run is refused and the sweeps go block by
    // block.
    void setBlockRuns(bool on) { blockRuns_ = on; }

  private:
    struct Drive {
        DiskBackend* disk;
        bool released;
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
    // The disk of a run that the service takes on, or null.
    DiskBackend* runDisk(const BlockRun& run);

    ConventionalMemory& memory_;
    std::vector<Drive> disks_;
    bool blockRuns_ = true;
    // The last read run: its data, blocks and bytes per block.
    const uint8_t* readBack_ = nullptr;
    int16_t readBackBlocks_ = 0;
    uint32_t readBackBlockBytes_ = 0;
};
