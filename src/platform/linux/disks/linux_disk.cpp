#include "platform/linux/disks/linux_disk.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Enough for the memory alignment O_DIRECT asks of any Linux block device.
constexpr std::size_t directIoAlignment = 4096;
// The run areas lie on huge pages where the kernel grants them: direct I/O
// then pins a few large pages per request instead of hundreds of small ones
// (bench/README.md gives the figures).
constexpr std::size_t hugePageBytes = std::size_t{2} << 20;
constexpr std::size_t runAreaAllocation =
    (LinuxDisk::runAreaBytes + hugePageBytes - 1) / hugePageBytes * hugePageBytes;

uint8_t statusOf(int error, bool write) {
    switch (error) {
        case EIO:
            return write ? bios_status::writeFault : bios_status::uncorrectableRead;
        case ENOSPC:
        case EDQUOT:
            return bios_status::writeFault;
        case EFBIG:
        case ENXIO:
            return bios_status::sectorNotFound;
        case EROFS:
        case EPERM:
        case EACCES:
            return bios_status::writeProtected;
        case ENOMEDIUM:
        case ENODEV:
        case ETIMEDOUT:
            return bios_status::timeout;
        default:
            return bios_status::controllerFailure;
    }
}

}  // namespace

void LinuxDisk::FreeAligned::operator()(uint8_t* p) const {
    std::free(p);
}

LinuxDisk::LinuxDisk(int fd, int64_t sectorCount, uint16_t bytesPerSector, BiosMode mode,
                     DiskIdentity identity, HiddenSectors hidden)
    : fd_(fd),
      sectorCount_(sectorCount),
      bytesPerSector_(bytesPerSector),
      mode_(mode),
      identity_(std::move(identity)),
      hidden_(hidden),
      direct_((fcntl(fd, F_GETFL) & O_DIRECT) != 0) {}

LinuxDisk::~LinuxDisk() {
    // Whoever wants to hear of a failure here releases the disk first.
    release();
}

uint8_t* LinuxDisk::bounce(std::size_t bytes) {
    if (bytes > bounceBytes_) {
        const std::size_t rounded =
            (bytes + directIoAlignment - 1) / directIoAlignment * directIoAlignment;
        bounce_.reset(static_cast<uint8_t*>(std::aligned_alloc(directIoAlignment, rounded)));
        bounceBytes_ = bounce_ ? rounded : 0;
    }
    return bounce_.get();
}

bool LinuxDisk::transfersDirectly(const uint8_t* buffer) const {
    // Lengths and offsets are whole sectors, so only the address can be
    // wrong for direct I/O; plain I/O takes any buffer.
    return !direct_ || reinterpret_cast<std::uintptr_t>(buffer) % directIoAlignment == 0;
}

uint8_t LinuxDisk::syncMedium() {
    // A failed flush is reported once: the kernel would not report it again.
    unflushedWrites_ = false;
    int result;
    do {
        result = fdatasync(fd_);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? bios_status::ok : bios_status::writeFault;
}

uint8_t LinuxDisk::flushWrites() {
    return unflushedWrites_ ? syncMedium() : bios_status::ok;
}

uint8_t LinuxDisk::flush() {
    if (fd_ < 0) {
        return bios_status::driveNotReady;
    }
    return syncMedium();
}

uint8_t LinuxDisk::release() {
    if (fd_ < 0) {
        return bios_status::ok;
    }
    // Before the descriptor goes: the kernel may still be reading ahead.
    dropRunReadAhead();
    uint8_t status = flushWrites();
    // After close the descriptor is gone even when it reports an error, so
    // it is never closed twice; an error then means lost writes.
    if (close(fd_) != 0 && errno != EINTR && status == bios_status::ok) {
        status = bios_status::writeFault;
    }
    fd_ = -1;
    windowSectors_ = 0;
    return status;
}

bool LinuxDisk::dropDirectIo() {
    const int flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_DIRECT) != 0) {
        return false;
    }
    direct_ = false;
    return true;
}

uint8_t LinuxDisk::transfer(bool write, uint8_t* buffer, std::size_t bytes, int64_t offset) {
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t result =
            write ? pwrite(fd_, buffer + done, bytes - done, offset + static_cast<off_t>(done))
                  : pread(fd_, buffer + done, bytes - done, offset + static_cast<off_t>(done));
        if (result > 0) {
            done += static_cast<std::size_t>(result);
            continue;
        }
        if (result == 0) {
            return write ? bios_status::writeFault : bios_status::sectorNotFound;
        }
        if (errno == EINTR) {
            continue;
        }
        // The file system cannot do direct I/O at this alignment: go on with
        // plain I/O from where the transfer stopped.
        if (errno == EINVAL && direct_ && dropDirectIo()) {
            continue;
        }
        return statusOf(errno, write);
    }
    return bios_status::ok;
}

uint8_t LinuxDisk::readMedium(int64_t first, int64_t count, uint8_t* target) {
    const std::size_t bytes = static_cast<std::size_t>(count) * bytesPerSector_;
    const int64_t offset = first * bytesPerSector_;
    uint8_t* buffer = transfersDirectly(target) ? target : bounce(bytes);
    if (buffer == nullptr) {
        return bios_status::controllerFailure;
    }
    if (!direct_) {
        // Clean pages of this range would otherwise answer instead of the medium.
        posix_fadvise(fd_, offset, static_cast<off_t>(bytes), POSIX_FADV_DONTNEED);
    }
    const uint8_t status = transfer(false, buffer, bytes, offset);
    if (status == bios_status::ok && buffer != target) {
        std::memcpy(target, buffer, bytes);
    }
    return status;
}

bool LinuxDisk::windowHolds(int64_t first, int64_t count) const {
    return windowSectors_ > 0 && first >= windowFirst_ &&
           first + count <= windowFirst_ + windowSectors_;
}

void LinuxDisk::readAhead(int64_t first, int64_t count) {
    windowSectors_ = 0;
    const int64_t sectors =
        std::min(static_cast<int64_t>(readAheadBytes / bytesPerSector_), sectorCount_ - first);
    if (sectors <= count || (first >= failedWindowFirst_ && first < failedWindowEnd_)) {
        return;
    }
    if (!window_) {
        window_.reset(static_cast<uint8_t*>(std::aligned_alloc(directIoAlignment, readAheadBytes)));
        if (!window_) {
            return;
        }
    }
    if (readMedium(first, sectors, window_.get()) == bios_status::ok) {
        windowFirst_ = first;
        windowSectors_ = sectors;
    } else {
        failedWindowFirst_ = first;
        failedWindowEnd_ = first + sectors;
    }
}

uint8_t LinuxDisk::writeBlockRun(const DiskRun& run, const uint8_t* const* sources) {
    if (run.blockCount == 1) {
        return writeSectorsAt(run.firstSector, run.blockSectors, sources[0]);
    }
    return writeRun(run, sources);
}

uint8_t LinuxDisk::readBlockRun(const DiskRun& run, uint8_t* target, uint8_t*& data) {
    if (target == nullptr) {
        return readRun(run.firstSector, run.sectors(), data);
    }
    data = target;
    return readSectorsAt(run.firstSector, run.sectors(), target);
}

uint8_t LinuxDisk::readSectorsAt(int64_t first, int64_t count, uint8_t* target) {
    if (fd_ < 0) {
        return bios_status::driveNotReady;
    }
    if (first != nextRead_) {
        // A read that starts afresh, such as the first of a new sweep, must
        // come from the medium: nothing read before it may answer.
        windowSectors_ = 0;
    }
    nextRead_ = first + count;
    // Before the window is filled, so that it holds what the writes left.
    if (const uint8_t flushed = flushWrites(); flushed != bios_status::ok) {
        return flushed;
    }
    if (!windowHolds(first, count)) {
        readAhead(first, count);
    }
    if (windowHolds(first, count)) {
        std::memcpy(target, window_.get() + (first - windowFirst_) * bytesPerSector_,
                    static_cast<std::size_t>(count) * bytesPerSector_);
        return bios_status::ok;
    }
    return readMedium(first, count, target);
}

uint8_t LinuxDisk::writeSectorsAt(int64_t first, int64_t count, const uint8_t* source) {
    if (fd_ < 0) {
        return bios_status::driveNotReady;
    }
    windowSectors_ = 0;
    dropRunReadAhead();
    const std::size_t bytes = static_cast<std::size_t>(count) * bytesPerSector_;
    // pwrite only reads the buffer, whichever it is.
    uint8_t* buffer = const_cast<uint8_t*>(source);
    if (!transfersDirectly(source)) {
        buffer = bounce(bytes);
        if (buffer == nullptr) {
            return bios_status::controllerFailure;
        }
        std::memcpy(buffer, source, bytes);
    }
    unflushedWrites_ = true;
    return transfer(true, buffer, bytes, first * bytesPerSector_);
}

uint8_t LinuxDisk::reset() {
    if (fd_ < 0) {
        return bios_status::driveNotReady;
    }
    windowSectors_ = 0;
    dropRunReadAhead();
    return bios_status::ok;
}

uint8_t LinuxDisk::writeRun(const DiskRun& run, const uint8_t* const* sources) {
    const int64_t first = run.firstSector;
    const uint16_t blockSectors = run.blockSectors;
    const int blocks = run.blockCount;
    if (fd_ < 0) {
        return bios_status::driveNotReady;
    }
    if (blocks < 1 || blocks > static_cast<int>(std::size(runVectors_))) {
        return bios_status::badCommand;
    }
    // The read-ahead's requests are done before their vectors are reused.
    dropRunReadAhead();
    windowSectors_ = 0;
    const std::size_t runBlockBytes = std::size_t{blockSectors} * bytesPerSector_;
    for (int i = 0; i < blocks; ++i) {
        if (!transfersDirectly(sources[i])) {
            return bios_status::badCommand;
        }
        // pwritev only reads the buffers.
        runVectors_[i] = {const_cast<uint8_t*>(sources[i]), runBlockBytes};
    }
    const int perRequest = std::max<int>({1, static_cast<int>(runRequestBytes / runBlockBytes),
                                          (blocks + RunIo::maxRequests - 1) / RunIo::maxRequests});
    RunIo::Request requests[RunIo::maxRequests];
    int count = 0;
    for (int i = 0; i < blocks; i += perRequest) {
        const int n = std::min(perRequest, blocks - i);
        requests[count++] = {(first + int64_t{i} * blockSectors) * bytesPerSector_, &runVectors_[i],
                             n, runBlockBytes * static_cast<std::size_t>(n)};
    }
    unflushedWrites_ = true;
    runIo_.start(0, fd_, true, requests, count);
    const int error = runIo_.finish(0);
    return error == 0 ? bios_status::ok : statusOf(error, true);
}

bool LinuxDisk::startRunRead(int64_t first, int64_t sectors, int area) {
    if (!runAreas_[area]) {
        runAreas_[area].reset(
            static_cast<uint8_t*>(std::aligned_alloc(hugePageBytes, runAreaAllocation)));
        if (!runAreas_[area]) {
            return false;
        }
        madvise(runAreas_[area].get(), runAreaAllocation, MADV_HUGEPAGE);
    }
    const std::size_t bytes = static_cast<std::size_t>(sectors) * bytesPerSector_;
    const int64_t offset = first * bytesPerSector_;
    if (!direct_) {
        // Clean pages of this range would otherwise answer instead of the medium.
        posix_fadvise(fd_, offset, static_cast<off_t>(bytes), POSIX_FADV_DONTNEED);
    }
    RunIo::Request requests[RunIo::maxRequests];
    int count = 0;
    const std::size_t perRequest =
        std::max(runRequestBytes, (runAreaBytes + RunIo::maxRequests - 1) / RunIo::maxRequests);
    iovec* vectors = runReadVectors_[area];
    for (std::size_t done = 0; done < bytes; done += perRequest) {
        const std::size_t n = std::min(perRequest, bytes - done);
        vectors[count] = {runAreas_[area].get() + done, n};
        requests[count] = {offset + static_cast<int64_t>(done), &vectors[count], 1, n};
        ++count;
    }
    runIo_.start(area, fd_, false, requests, count);
    return true;
}

void LinuxDisk::readRunsAhead(int64_t next, int64_t sectors, int given) {
    const auto areaSectors = static_cast<int64_t>(runAreaBytes / bytesPerSector_);
    const int64_t length = areaSectors / sectors * sectors;
    if (runAheadCount_ > 0) {
        next = runAheads_[runAheadCount_ - 1].first + runAheads_[runAheadCount_ - 1].sectors;
    }
    const auto taken = [&](int area) {
        for (int i = 0; i < runAheadCount_; ++i) {
            if (runAheads_[i].area == area) {
                return true;
            }
        }
        return area == given;
    };
    while (runAheadCount_ < runAreaCount - 1 && next < sectorCount_) {
        // One area is always free: the given one and the read-ahead take one
        // fewer than there are.
        int area = 0;
        while (taken(area)) {
            ++area;
        }
        const int64_t ahead = std::min(length, sectorCount_ - next);
        if (!startRunRead(next, ahead, area)) {
            return;
        }
        runAheads_[runAheadCount_++] = {area, next, ahead};
        next += ahead;
    }
}

void LinuxDisk::dropRunReadAhead() {
    for (int i = 0; i < runAheadCount_; ++i) {
        runIo_.finish(runAheads_[i].area);
    }
    runAheadCount_ = 0;
}

uint8_t LinuxDisk::readRun(int64_t first, int64_t sectors, uint8_t*& data) {
    if (fd_ < 0) {
        return bios_status::driveNotReady;
    }
    if (sectors < 1 || static_cast<std::size_t>(sectors) * bytesPerSector_ > runAreaBytes) {
        return bios_status::badCommand;
    }
    // The flush that must come first goes with the blocks read one by one,
    // so that a failed one is reported as it is there.
    if (unflushedWrites_) {
        return bios_status::badCommand;
    }
    // The window holds only what one unbroken series of block reads read.
    windowSectors_ = 0;
    int area = 0;
    if (runAheadCount_ > 0 && runAheads_[0].first == first && runAheads_[0].sectors >= sectors) {
        area = runAheads_[0].area;
        std::copy(runAheads_ + 1, runAheads_ + runAheadCount_, runAheads_);
        --runAheadCount_;
    } else {
        dropRunReadAhead();
        if (!startRunRead(first, sectors, area)) {
            return bios_status::controllerFailure;
        }
    }
    // The next runs go into the other areas while this one still comes in,
    // so the device always has requests to work on.
    readRunsAhead(first + sectors, sectors, area);
    if (const int error = runIo_.finish(area); error != 0) {
        return statusOf(error, false);
    }
    data = runAreas_[area].get();
    return bios_status::ok;
}
