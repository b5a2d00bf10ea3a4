// Block reads of a file served from a window read ahead.
//
// A read that continues the read before it (starting where that one ended)
// is served from the window when the window holds it. Any other read reads
// up to `bytes` from its first sector on (never past the disk's end) in one
// transfer, and the reads that continue it are served from that window. So
// a sweep that starts again at its first sector reads from the medium, and
// nothing read in one sweep answers for a later one. Whoever changes the
// medium or reads it by another road drops the window, so that a read
// always returns what the medium held after all earlier writes.
//
// When the window cannot be read, only the requested sectors are read, and
// their status is the read's: a bad sector fails just the read that asks
// for it. Requests within a window that failed are then read alone, so a
// bad sector is not read again for every block before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/linux/disks/transfer/direct_file.h"

class ReadAheadWindow {
  public:
    static constexpr std::size_t bytes = std::size_t{1} << 20;

    // Over `file`, which must outlive the window, of `sectorCount` sectors.
    ReadAheadWindow(DirectFile& file, int64_t sectorCount);

    // Reads `count` sectors from `first` on into `target`.
    uint8_t read(int64_t first, int64_t count, uint8_t* target);
    // Forgets what the window holds.
    void drop() { windowSectors_ = 0; }

  private:
    struct FreeAligned {
        void operator()(uint8_t* p) const;
    };

    // Tries to read the window from `first` on, for a request of `count`.
    void readAhead(int64_t first, int64_t count);
    bool holds(int64_t first, int64_t count) const;

    DirectFile& file_;
    int64_t sectorCount_;
    std::unique_ptr<uint8_t, FreeAligned> window_;
    // The sector after the last read, which a read must start at to be
    // served from the window; -1 before the first read.
    int64_t nextRead_ = -1;
    int64_t windowFirst_ = 0;
    int64_t windowSectors_ = 0;  // 0: the window holds nothing
    // The sectors of the last window that could not be read.
    int64_t failedWindowFirst_ = 0;
    int64_t failedWindowEnd_ = 0;
};
