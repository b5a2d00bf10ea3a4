// A block device or disk image file as a disk of the emulated PC.
//
// Transfers bypass the page cache: the descriptor is opened with O_DIRECT and
// data moves straight from or into the caller's buffer when that starts on a
// page boundary; other buffers go through a bounce buffer aligned for direct
// I/O. Where the file system refuses O_DIRECT (EINVAL), the disk falls back to
// plain I/O for good: written data is then flushed with fdatasync and the
// cached pages of the range dropped before each read, so reads still come
// from the medium. Written data is flushed to stable storage (fdatasync,
// which on a block device also empties the drive's write cache) on flush(),
// before the first read after writes, and when the disk is released or
// destroyed. Transfers
// are retried on EINTR and continued after short transfers.
//
// Reads into the caller's target read ahead: a read that continues the read
// before it (starting where that one ended) is served from the read-ahead
// window when the window holds it. Any other read reads up to readAheadBytes
// from its first sector on (never past the disk's end) in one transfer, and
// the reads that continue it are served from that window. So a sweep that
// starts again at its first sector reads from the medium, and nothing read in
// one sweep answers for a later one. The window is also dropped by every
// write, every run read and by reset(), so a read always returns what the
// medium held after all earlier writes, and a block read never reaches back
// past a run. When the window cannot be read, only the requested sectors are
// read, and their status is the read's: a bad sector fails just the read that
// asks for it. Requests within a window that failed are then read alone, so a
// bad sector is not read again for every block before it. A failed read may
// leave the target partly filled. A write of one block is never deferred: it
// is one synchronous transfer whose status is the write's own.
//
// The batched transfers (a write run of more than one block, a read run into
// the disk's own area) move a run of blocks with several requests of about a
// megabyte in flight at once (RunIo), straight from the caller's buffers when
// they suit direct I/O; a write run whose buffers do not is refused and goes
// block by block. A write run returns once every request is done. A read run
// lands in one of runAreaCount areas of the disk's own; while it comes in,
// the runs after it (each as long as the most whole runs of its length that
// an area holds, up to the disk's end) are already read into the others, and
// the caller's next read run takes the oldest of them if it starts there.
// Writes, reset() and release() drop that read-ahead. Any failed or short
// request fails the whole run. A read run right after writes is refused: the
// blocks read one by one do the flush first and report it.
//
// Failures come back as BIOS status bytes:
//   EIO while reading                      10h uncorrectable read error
//   EIO, ENOSPC, EDQUOT while writing      CCh write fault
//   a failed flush, or a failed close      CCh write fault (earlier writes
//                                          did not reach the medium)
//   any call after release()               AAh drive not ready
//   end of file, EFBIG, ENXIO              04h sector not found
//   EROFS, EPERM, EACCES                   03h write protected
//   ENOMEDIUM, ENODEV, ETIMEDOUT           80h timeout (drive not ready)
//   anything else                          20h controller failure
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/linux/disks/run_io.h"
#include "platform/pc/disk_backend.h"
#include "platform/platform.h"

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
    uint16_t bytesPerSector() const override { return bytesPerSector_; }
    BiosMode biosMode() const override { return mode_; }
    DiskIdentity identity() const override { return identity_; }
    HiddenSectors hiddenSectors() const override { return hidden_; }

    // A run of one block is one synchronous write, a longer run the batched
    // write.
    uint8_t writeBlockRun(const DiskRun& run, const uint8_t* const* sources) override;
    // A read into the caller's target goes through the read-ahead window, one
    // into the disk's own area is a run read.
    uint8_t readBlockRun(const DiskRun& run, uint8_t* target, uint8_t*& data) override;
    // The kernel's driver recovers the device; the read-ahead is dropped.
    uint8_t reset() override;
    uint8_t flush() override;
    // Flushes what was written since the last flush and closes the
    // descriptor, which gives up the exclusive claim on the device or file.
    uint8_t release() override;

    // Whether transfers still bypass the page cache through O_DIRECT.
    bool directIo() const { return direct_; }

    static constexpr std::size_t readAheadBytes = std::size_t{1} << 20;
    // The bytes of one request of a batched transfer.
    static constexpr std::size_t runRequestBytes = std::size_t{1} << 20;
    // The largest run a read takes: the most blocks between two hand-overs,
    // each of the most bytes a sweep's block has.
    static constexpr std::size_t runAreaBytes = std::size_t{maxRunBlocks} * blockBytes;
    // The area handed out and those read ahead into. With one run read
    // ahead, a loop device over memory stood idle while the caller compared
    // (bench/README.md, "Seven runs read ahead").
    static constexpr int runAreaCount = RunIo::batches;

  private:
    struct FreeAligned {
        void operator()(uint8_t* p) const;
    };
    using AlignedBuffer = std::unique_ptr<uint8_t, FreeAligned>;

    // Reads `count` sectors from `first` on into `target`, through the window.
    uint8_t readSectorsAt(int64_t first, int64_t count, uint8_t* target);
    // One synchronous write of `count` sectors from `first` on.
    uint8_t writeSectorsAt(int64_t first, int64_t count, const uint8_t* source);
    // The batched write and read of a run of blocks.
    uint8_t writeRun(const DiskRun& run, const uint8_t* const* sources);
    uint8_t readRun(int64_t first, int64_t sectors, uint8_t*& data);
    uint8_t* bounce(std::size_t bytes);
    // Whether the disk can transfer straight from or into `buffer`.
    bool transfersDirectly(const uint8_t* buffer) const;
    // fdatasync, retried on EINTR.
    uint8_t syncMedium();
    // syncMedium() when something was written since the last one.
    uint8_t flushWrites();
    // Moves `bytes` at `offset` between `buffer` and the disk; a write only
    // reads the buffer.
    uint8_t transfer(bool write, uint8_t* buffer, std::size_t bytes, int64_t offset);
    // Reads `count` sectors from `first` on from the medium into `target`.
    uint8_t readMedium(int64_t first, int64_t count, uint8_t* target);
    // Tries to read the window from `first` on, for a request of `count`.
    void readAhead(int64_t first, int64_t count);
    bool windowHolds(int64_t first, int64_t count) const;
    bool dropDirectIo();
    // Starts reading `sectors` sectors from `first` on into run area `area`.
    bool startRunRead(int64_t first, int64_t sectors, int area);
    // Reads ahead the runs after one of `sectors` sectors that ends at
    // `next` and lands in area `given`, into the areas still free.
    void readRunsAhead(int64_t next, int64_t sectors, int given);
    // Waits for the read-ahead and forgets it.
    void dropRunReadAhead();

    int fd_;
    int64_t sectorCount_;
    uint16_t bytesPerSector_;
    BiosMode mode_;
    DiskIdentity identity_;
    HiddenSectors hidden_;
    bool direct_;
    bool unflushedWrites_ = false;
    AlignedBuffer bounce_;
    std::size_t bounceBytes_ = 0;
    AlignedBuffer window_;
    // The sector after the last read, which a read must start at to be
    // served from the window; -1 before the first read.
    int64_t nextRead_ = -1;
    int64_t windowFirst_ = 0;
    int64_t windowSectors_ = 0;  // 0: the window holds nothing
    // The sectors of the last window that could not be read.
    int64_t failedWindowFirst_ = 0;
    int64_t failedWindowEnd_ = 0;
    // Batched transfers: their requests, and the areas read runs land in.
    RunIo runIo_;
    iovec runVectors_[maxRunBlocks];
    iovec runReadVectors_[runAreaCount][RunIo::maxRequests];
    AlignedBuffer runAreas_[runAreaCount];
    // The runs read ahead, in disk order, each in an area readRun did not
    // give out.
    struct RunAhead {
        int area = 0;
        int64_t first = 0;
        int64_t sectors = 0;
    };
    RunAhead runAheads_[runAreaCount - 1];
    int runAheadCount_ = 0;
};
