/*
 * Moves whole sectors with pread and pwrite and turns errno values into BIOS status bytes. read
 * and write choose between the caller's buffer and the bounce buffer, and transfer loops until
 * every byte has moved or an error ends it. Writing sets a flag that flush clears, and flushWrites
 * and close go by it to skip an fdatasync with nothing to do. The one bounce buffer serves both
 * directions, so transfers on the same object must not overlap.
 */
#include "platform/linux/disks/transfer/direct_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/bios_calls.h"

// The direction matters for EIO alone; the other errors map the same way for reads and writes.
uint8_t biosStatusOf(int error, bool write) {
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

void DirectFile::FreeAligned::operator()(uint8_t* p) const {
    std::free(p);
}

DirectFile::DirectFile(int fd, uint16_t bytesPerSector)
    : fd_(fd), bytesPerSector_(bytesPerSector), direct_((fcntl(fd, F_GETFL) & O_DIRECT) != 0) {}

// Closes without an fdatasync. After close() the descriptor is -1 and nothing is left to do here.
DirectFile::~DirectFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The buffer grows and is kept for later transfers; its old contents do not survive growing. Null
// when there is no memory.
uint8_t* DirectFile::bounce(std::size_t bytes) {
    if (bytes > bounceBytes_) {
        // aligned_alloc wants a multiple of the alignment: 4608 bytes become 8703 / 4096 = 2
        // pages, 8192 bytes.
        const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
        bounce_.reset(static_cast<uint8_t*>(std::aligned_alloc(alignment, rounded)));
        // Size 0 after a failed allocation makes the next call try again.
        bounceBytes_ = bounce_ ? rounded : 0;
    }
    return bounce_.get();
}

bool DirectFile::takesDirectly(const uint8_t* buffer) const {
    // Lengths and offsets are whole sectors, so only the address can be
    // wrong for direct I/O; plain I/O takes any buffer.
    return !direct_ || reinterpret_cast<std::uintptr_t>(buffer) % alignment == 0;
}

uint8_t DirectFile::flush() {
    // A failed flush is reported once: the kernel would not report it again.
    unflushedWrites_ = false;
    int result;
    do {
        result = fdatasync(fd_);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? bios_status::ok : bios_status::writeFault;
}

uint8_t DirectFile::flushWrites() {
    return unflushedWrites_ ? flush() : bios_status::ok;
}

uint8_t DirectFile::close() {
    // Closing twice is harmless and reports ok.
    if (fd_ < 0) {
        return bios_status::ok;
    }
    // A failed flush does not stop the close, and its status wins over one from the close itself.
    uint8_t status = flushWrites();
    // After close the descriptor is gone even when it reports an error, so
    // it is never closed twice; an error then means lost writes.
    if (::close(fd_) != 0 && errno != EINTR && status == bios_status::ok) {
        status = bios_status::writeFault;
    }
    fd_ = -1;
    return status;
}

// On failure direct_ stays as it was, and transfer reports the EINVAL that led here.
bool DirectFile::dropDirectIo() {
    const int flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_DIRECT) != 0) {
        return false;
    }
    direct_ = false;
    return true;
}

uint8_t DirectFile::transfer(bool write, uint8_t* buffer, std::size_t bytes, int64_t offset) {
    std::size_t done = 0;
    // After a short transfer the rest follows: with 4096 of 8192 bytes done, the next call moves
    // 4096 bytes at buffer + 4096 and offset + 4096.
    while (done < bytes) {
        const ssize_t result =
            write ? pwrite(fd_, buffer + done, bytes - done, offset + static_cast<off_t>(done))
                  : pread(fd_, buffer + done, bytes - done, offset + static_cast<off_t>(done));
        if (result > 0) {
            done += static_cast<std::size_t>(result);
            continue;
        }
        if (result == 0) {
            // No progress without an error: a read met the end of the file, and repeating either
            // call could loop forever.
            return write ? bios_status::writeFault : bios_status::sectorNotFound;
        }
        if (errno == EINTR) {
            continue;
        }
        // The file system cannot do direct I/O at this alignment: go on with
        // plain I/O from where the transfer stopped.
        if (errno == EINVAL && direct_ && dropDirectIo()) {
            // Taken at most once per file, since direct_ is now false; a later EINVAL ends as
            // controllerFailure.
            continue;
        }
        return biosStatusOf(errno, write);
    }
    return bios_status::ok;
}

void DirectFile::uncache(int64_t offset, std::size_t bytes) {
    if (!direct_) {
        // The advice leaves pages not yet written back in the cache, so earlier writes have to be
        // flushed before it can work on them.
        posix_fadvise(fd_, offset, static_cast<off_t>(bytes), POSIX_FADV_DONTNEED);
    }
}

uint8_t DirectFile::read(int64_t first, int64_t count, uint8_t* target) {
    const std::size_t bytes = static_cast<std::size_t>(count) * bytesPerSector_;
    const int64_t offset = first * bytesPerSector_;
    uint8_t* buffer = takesDirectly(target) ? target : bounce(bytes);
    if (buffer == nullptr) {
        return bios_status::controllerFailure;
    }
    uncache(offset, bytes);
    const uint8_t status = transfer(false, buffer, bytes, offset);
    // A failed read through the bounce buffer leaves the target untouched, while one straight into
    // the target may have filled part of it.
    if (status == bios_status::ok && buffer != target) {
        std::memcpy(target, buffer, bytes);
    }
    return status;
}

uint8_t DirectFile::write(int64_t first, int64_t count, const uint8_t* source) {
    const std::size_t bytes = static_cast<std::size_t>(count) * bytesPerSector_;
    // pwrite only reads the buffer, whichever it is.
    uint8_t* buffer = const_cast<uint8_t*>(source);
    if (!takesDirectly(source)) {
        buffer = bounce(bytes);
        if (buffer == nullptr) {
            return bios_status::controllerFailure;
        }
        std::memcpy(buffer, source, bytes);
    }
    // Set before the transfer, so that a write failing halfway still gets its finished part
    // flushed.
    unflushedWrites_ = true;
    return transfer(true, buffer, bytes, first * bytesPerSector_);
}
