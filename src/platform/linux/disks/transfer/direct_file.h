// The descriptor of a block device or disk image file, moving whole sectors
// between buffers and the medium past the page cache.
//
// The descriptor comes open with O_DIRECT where the storage takes it; data
// then moves straight from or into a buffer that starts on a page boundary,
// and through a bounce buffer aligned for direct I/O otherwise. Where the
// file system refuses O_DIRECT (EINVAL), the file falls back to plain I/O
// for good: reads then drop the cached pages of their range first, so that
// they still come from the medium, and flushing puts the written pages
// there. Transfers are retried on EINTR and continued after short ones.
//
// Failures come back as BIOS status bytes (biosStatusOf):
//   EIO while reading                      10h uncorrectable read error
//   EIO, ENOSPC, EDQUOT while writing      CCh write fault
//   a failed flush, or a failed close      CCh write fault (earlier writes
//                                          did not reach the medium)
//   end of file, EFBIG, ENXIO              04h sector not found
//   EROFS, EPERM, EACCES                   03h write protected
//   ENOMEDIUM, ENODEV, ETIMEDOUT           80h timeout (drive not ready)
//   anything else                          20h controller failure
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The status of a transfer that failed with `error`.
uint8_t biosStatusOf(int error, bool write);

class DirectFile {
  public:
    // Enough for the memory alignment O_DIRECT asks of any Linux block device.
    static constexpr std::size_t alignment = 4096;

    // Takes over `fd`, opened read-write with or without O_DIRECT; sectors
    // of `bytesPerSector` bytes, a multiple of 512.
    DirectFile(int fd, uint16_t bytesPerSector);
    // Closes the descriptor; whoever wants to hear of a failure closes first.
    ~DirectFile();
    DirectFile(const DirectFile&) = delete;
    DirectFile& operator=(const DirectFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    uint16_t bytesPerSector() const { return bytesPerSector_; }
    // Whether transfers still bypass the page cache through O_DIRECT.
    bool direct() const { return direct_; }
    // Whether the file can move data straight from or into `buffer`.
    bool takesDirectly(const uint8_t* buffer) const;

    // Reads `count` sectors from `first` on from the medium into `target`.
    // A failed read may leave the target partly filled.
    uint8_t read(int64_t first, int64_t count, uint8_t* target);
    // One synchronous write of `count` sectors from `first` on.
    uint8_t write(int64_t first, int64_t count, const uint8_t* source);
    // Before a read by another road (the runs' requests) of `bytes` at
    // `offset`: with plain I/O, cached pages of the range would answer
    // instead of the medium.
    void uncache(int64_t offset, std::size_t bytes);
    // Writes reached the file by another road.
    void noteWrites() { unflushedWrites_ = true; }
    bool unflushedWrites() const { return unflushedWrites_; }

    // Puts every write so far on stable storage (fdatasync, which on a block
    // device also empties the drive's write cache).
    uint8_t flush();
    // flush() when something was written since the last one.
    uint8_t flushWrites();
    // Flushes what was written since the last flush and closes the
    // descriptor, which gives up the claim on the device or file.
    uint8_t close();

  private:
    struct FreeAligned {
        void operator()(uint8_t* p) const;
    };

    uint8_t* bounce(std::size_t bytes);
    // Moves `bytes` at `offset` between `buffer` and the file; a write only
    // reads the buffer.
    uint8_t transfer(bool write, uint8_t* buffer, std::size_t bytes, int64_t offset);
    bool dropDirectIo();

    int fd_;
    uint16_t bytesPerSector_;
    bool direct_;
    bool unflushedWrites_ = false;
    std::unique_ptr<uint8_t, FreeAligned> bounce_;
    std::size_t bounceBytes_ = 0;
};
