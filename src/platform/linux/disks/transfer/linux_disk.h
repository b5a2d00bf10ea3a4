// A block device or disk image file as a disk of the emulated PC.
//
// The disk is three things: the file itself, which moves sectors past the
// page cache and maps failures to BIOS status bytes (DirectFile); block
// reads served through a window read ahead (ReadAheadWindow); and the
// batched runs of the sweeps, many requests in flight at once (RunTransfer).
//
// A block, that is a run of one block, is one synchronous transfer into or
// from the caller's memory, whose status is its own; runs of blocks, and
// reads into the disk's own area, go only as started runs (a block transfer
// refuses them with badCommand). Written data is flushed to stable storage
// on flush(), before the first block read after writes, and when the disk
// is released or destroyed. Every write (a write run as it starts and as it
// finishes), every run read and reset() drop the window, and writes, reset()
// and release() the runs read ahead, so a read always returns what the
// medium held after all earlier writes, and a block read never reaches back
// past a run. Every call after release() fails with AAh (drive not ready).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/block_run.h"
#include "platform/hidden_sectors.h"
#include "platform/linux/disks/transfer/direct_file.h"
#include "platform/linux/disks/transfer/read_ahead_window.h"
#include "platform/linux/disks/transfer/run_transfer.h"
#include "platform/pc/disk_backend.h"

class LinuxDisk final : public DiskBackend {
  public:
    // Takes over `fd` (opened read-write, with or without O_DIRECT, and
    // claimed for the run: O_EXCL or flock) and closes it when released or
    // destroyed. `bytesPerSector` must be a multiple of 512. `hidden`: the
    // sectors the drive holds beyond `sectorCount`, as far as it told.
    LinuxDisk(int fd, int64_t sectorCount, uint16_t bytesPerSector, BiosMode mode,
              DiskIdentity identity, HiddenSectors hidden = {});
    ~LinuxDisk() override;
    LinuxDisk(const LinuxDisk&) = delete;
    LinuxDisk& operator=(const LinuxDisk&) = delete;

    int64_t sectorCount() const override { return sectorCount_; }
    uint16_t bytesPerSector() const override { return file_.bytesPerSector(); }
    BiosMode biosMode() const override { return mode_; }
    DiskIdentity identity() const override { return identity_; }
    HiddenSectors hiddenSectors() const override { return hidden_; }

    uint8_t writeBlockRun(const DiskRun& run, const uint8_t* const* sources) override;
    uint8_t readBlockRun(const DiskRun& run, uint8_t* target, uint8_t*& data) override;
    // Runs of 1 to maxRunBlocks blocks, in flight until finished.
    RunTicket startWriteRun(const DiskRun& run, const uint8_t* const* sources) override;
    RunTicket startReadRun(const DiskRun& run) override;
    uint8_t finishRun(const RunTicket& ticket, uint8_t*& data) override;
    bool runFinishable(const RunTicket& ticket) override { return runs_.finishable(ticket); }
    int runCompletions() const override { return runs_.completions(); }
    // The kernel's driver recovers the device; what was read ahead is dropped.
    uint8_t reset() override;
    uint8_t flush() override;
    // Flushes what was written since the last flush and closes the
    // descriptor, which gives up the exclusive claim on the device or file.
    uint8_t release() override;

    // Whether transfers still bypass the page cache through O_DIRECT.
    bool directIo() const { return file_.direct(); }

    static constexpr std::size_t readAheadBytes = ReadAheadWindow::bytes;
    static constexpr std::size_t runAreaBytes = RunTransfer::areaBytes;
    static constexpr int runAreaCount = RunTransfer::areaCount;

  private:
    DirectFile file_;
    int64_t sectorCount_;
    BiosMode mode_;
    DiskIdentity identity_;
    HiddenSectors hidden_;
    ReadAheadWindow window_;
    RunTransfer runs_;
};
