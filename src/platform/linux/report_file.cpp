#include "platform/linux/report_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/platform.h"

namespace {
constexpr mode_t reportFileMode = 0644;
}  // namespace

int16_t fileErrorOf(int error) {
    switch (error) {
        case 0:
            return file_error::none;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return file_error::diskFull;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
        case EAGAIN:
            return file_error::permissionDenied;
        case EISDIR:
        case ELOOP:
            return file_error::accessError;
        case ENOENT:
        case ENOTDIR:
            return file_error::pathNotFound;
        case EMFILE:
        case ENFILE:
            return file_error::tooManyFiles;
        case ENXIO:
        case ENODEV:
            return file_error::deviceUnavailable;
        case ETIMEDOUT:
            return file_error::deviceTimeout;
        default:
            return file_error::ioError;
    }
}

ReportFile::~ReportFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int16_t ReportFile::open(const char* path) {
    close();
    // Non-blocking only for the opening, so a FIFO or device of that name
    // cannot hold the program up before it is refused.
    const int fd = ::open(path, O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                          reportFileMode);
    if (fd < 0) {
        return fileErrorOf(errno);
    }
    struct stat status {};
    int16_t failure = file_error::none;
    if (fstat(fd, &status) != 0) {
        failure = fileErrorOf(errno);
    } else if (!S_ISREG(status.st_mode)) {
        failure = file_error::accessError;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        failure = fileErrorOf(errno);
    } else if (fcntl(fd, F_SETFL, O_APPEND) != 0) {
        failure = fileErrorOf(errno);
    }
    if (failure != file_error::none) {
        ::close(fd);
        return failure;
    }
    fd_ = fd;
    return file_error::none;
}

int16_t ReportFile::size(int32_t& bytes) {
    if (fd_ < 0) {
        return file_error::notOpen;
    }
    struct stat status {};
    if (fstat(fd_, &status) != 0) {
        return fileErrorOf(errno);
    }
    if (status.st_size > std::numeric_limits<int32_t>::max()) {
        // Larger than the program's file offsets can reach.
        return file_error::accessError;
    }
    bytes = static_cast<int32_t>(status.st_size);
    return file_error::none;
}

int16_t ReportFile::readAt(int32_t offset, uint8_t* target, uint16_t bytes) {
    if (fd_ < 0) {
        return file_error::notOpen;
    }
    if (offset < 0) {
        return file_error::ioError;
    }
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t got =
            pread(fd_, target + done, bytes - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return fileErrorOf(errno);
        }
        if (got == 0) {
            // The file ends before the bytes asked for.
            return file_error::ioError;
        }
        done += static_cast<std::size_t>(got);
    }
    return file_error::none;
}

int16_t ReportFile::truncate(int32_t bytes) {
    if (fd_ < 0) {
        return file_error::notOpen;
    }
    struct stat status {};
    if (fstat(fd_, &status) != 0) {
        return fileErrorOf(errno);
    }
    if (bytes < 0 || bytes >= status.st_size) {
        return file_error::none;
    }
    while (ftruncate(fd_, bytes) != 0) {
        if (errno != EINTR) {
            return fileErrorOf(errno);
        }
    }
    return file_error::none;
}

int16_t ReportFile::append(const uint8_t* source, uint16_t bytes) {
    if (fd_ < 0) {
        return file_error::notOpen;
    }
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t put = write(fd_, source + done, bytes - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return fileErrorOf(errno);
        }
        if (put == 0) {
            return file_error::diskFull;
        }
        done += static_cast<std::size_t>(put);
    }
    return file_error::none;
}

int16_t ReportFile::close() {
    if (fd_ < 0) {
        return file_error::none;
    }
    int16_t failure = file_error::none;
    if (fsync(fd_) != 0) {
        failure = fileErrorOf(errno);
    }
    // Closed whatever fsync said; a failure of either is reported.
    if (::close(fd_) != 0 && failure == file_error::none && errno != EINTR) {
        failure = fileErrorOf(errno);
    }
    fd_ = -1;
    return failure;
}
