// A block device or disk image file as a disk of the emulated PC.
//
// Transfers bypass the page cache: the descriptor is opened with O_DIRECT and
// every transfer goes through a bounce buffer aligned for it, since the BIOS
// service hands over arbitrary pointers. Where the file system refuses
// O_DIRECT (EINVAL), the disk falls back to plain I/O for good: written data
// is then flushed with fdatasync and the cached pages dropped before each
// read, so reads still come from the medium. Written data is flushed to stable
// storage (fdatasync) before the first read after writes, and when the disk is
// closed. Transfers are retried on EINTR and continued after short transfers.
//
// Failures come back as BIOS status bytes:
//   EIO while reading                      10h uncorrectable read error
//   EIO, ENOSPC, EDQUOT while writing      CCh write fault
//   a failed flush before a read           CCh write fault (earlier writes
//                                          did not reach the medium)
//   end of file, EFBIG, ENXIO              04h sector not found
//   EROFS, EPERM, EACCES                   03h write protected
//   ENOMEDIUM, ENODEV, ETIMEDOUT           80h timeout (drive not ready)
//   anything else                          20h controller failure
#pragma once

#include <cstdint>
#include <memory>

#include "platform/pc/disk_backend.h"

class LinuxDisk final : public DiskBackend {
  public:
    // Takes over `fd` (opened read-write, with or without O_DIRECT) and closes
    // it when destroyed. `bytesPerSector` must be a multiple of 512.
    LinuxDisk(int fd, int64_t sectorCount, uint16_t bytesPerSector, BiosMode mode,
              DiskIdentity identity);
    ~LinuxDisk() override;
    LinuxDisk(const LinuxDisk&) = delete;
    LinuxDisk& operator=(const LinuxDisk&) = delete;

    int64_t sectorCount() const override { return sectorCount_; }
    uint16_t bytesPerSector() const override { return bytesPerSector_; }
    BiosMode biosMode() const override { return mode_; }
    DiskIdentity identity() const override { return identity_; }

    uint8_t readSectors(int64_t first, uint16_t count, uint8_t* target) override;
    uint8_t writeSectors(int64_t first, uint16_t count, const uint8_t* source) override;
    // Nothing to reset on Linux: the kernel's driver recovers the device.
    uint8_t reset() override { return bios_status::ok; }

    // Whether transfers still bypass the page cache through O_DIRECT.
    bool directIo() const { return direct_; }

  private:
    struct FreeAligned {
        void operator()(uint8_t* p) const;
    };

    uint8_t* bounce(std::size_t bytes);
    uint8_t flushWrites();
    // Moves `bytes` at `offset` between the bounce buffer and the disk.
    uint8_t transfer(bool write, std::size_t bytes, int64_t offset);
    bool dropDirectIo();

    int fd_;
    int64_t sectorCount_;
    uint16_t bytesPerSector_;
    BiosMode mode_;
    DiskIdentity identity_;
    bool direct_;
    bool unflushedWrites_ = false;
    std::unique_ptr<uint8_t, FreeAligned> bounce_;
    std::size_t bounceBytes_ = 0;
};
