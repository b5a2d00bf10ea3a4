/*
 * Answers a series of adjoining small reads out of one large read. read empties the window when
 * the series breaks, has readAhead fill it when the range is not held, and copies from it; if the
 * window stays empty, it reads just the requested sectors into the target. A windowSectors_ of 0
 * means empty, even though the memory stays allocated.
 */
#include "platform/linux/disks/transfer/read_ahead_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/bios_calls.h"

void ReadAheadWindow::FreeAligned::operator()(uint8_t* p) const {
    std::free(p);
}

ReadAheadWindow::ReadAheadWindow(DirectFile& file, int64_t sectorCount)
    : file_(file), sectorCount_(sectorCount) {}

bool ReadAheadWindow::holds(int64_t first, int64_t count) const {
    return windowSectors_ > 0 && first >= windowFirst_ &&
           first + count <= windowFirst_ + windowSectors_;
}

void ReadAheadWindow::readAhead(int64_t first, int64_t count) {
    // Emptied first, because a failed read may have overwritten part of the memory.
    windowSectors_ = 0;
    const int64_t sectors =
        std::min(static_cast<int64_t>(bytes / file_.bytesPerSector()), sectorCount_ - first);
    // A window no larger than the request gains nothing: with 100 sectors left on the disk and 100
    // requested, the caller reads them directly.
    if (sectors <= count || (first >= failedWindowFirst_ && first < failedWindowEnd_)) {
        return;
    }
    if (!window_) {
        window_.reset(static_cast<uint8_t*>(std::aligned_alloc(DirectFile::alignment, bytes)));
        if (!window_) {
            return;
        }
    }
    if (file_.read(first, sectors, window_.get()) == bios_status::ok) {
        windowFirst_ = first;
        windowSectors_ = sectors;
    } else {
        failedWindowFirst_ = first;
        failedWindowEnd_ = first + sectors;
    }
}

uint8_t ReadAheadWindow::read(int64_t first, int64_t count, uint8_t* target) {
    if (first != nextRead_) {
        // A read that starts afresh, such as the first of a new sweep, must
        // come from the medium: nothing read before it may answer.
        windowSectors_ = 0;
    }
    // Moved on before the outcome is known, so a failed read does not break the series.
    nextRead_ = first + count;
    if (!holds(first, count)) {
        readAhead(first, count);
    }
    if (holds(first, count)) {
        std::memcpy(target, window_.get() + (first - windowFirst_) * file_.bytesPerSector(),
                    static_cast<std::size_t>(count) * file_.bytesPerSector());
        return bios_status::ok;
    }
    return file_.read(first, count, target);
}
