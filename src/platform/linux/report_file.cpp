/*
 * Appends a report to a regular file that is held under two kinds of lock while it is open, and
 * checks beforehand whether a path would do. open() must succeed before the other operations,
 * which otherwise answer notOpen; close() flushes the data and gives up the locks. System errors
 * are mapped to the program's file error numbers, while the first cause since the last open() is
 * kept as text.
 */
#include "platform/linux/report_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/linux/speaker.h"

namespace {
constexpr mode_t reportFileMode = 0644;
constexpr double lockRetrySeconds = 0.1;

// Monotonic, so that setting the system clock neither shortens nor stretches a wait for a lock.
double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool takeFlock(int fd) {
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// A lock of the whole file that belongs to the open file description, as
// flock's does, so that the two never stand in each other's way.
bool takeOpenFileLock(int fd) {
    // The zeroed start and length cover the file from its first byte to its end, however far it
    // grows, and l_pid must be 0 for this kind of lock.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Errors worth another try. EINTR says nothing about a holder, but trying again is the right
// answer to it as well.
bool lockHeldElsewhere(int error) {
    return error == EWOULDBLOCK || error == EAGAIN || error == EACCES || error == EINTR;
}

// The file system or kernel doesn't offer this kind of lock; waitForLock then goes on without it.
bool noLocksHere(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}
}  // namespace

// Several causes share one number, so the exact one survives only in the text that failedWithErrno
// stores beside it.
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

// Closes without fsync and without reporting anything; only close() does both.
LinuxReportFile::~LinuxReportFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Keeps the first cause, so a failing close after a failed write doesn't hide why the write
// failed. open() clears it. The number is handed back so that callers can return this call
// directly.
int16_t LinuxReportFile::failed(int16_t number, const std::string& cause) {
    if (number != file_error::none && failureCause_.empty()) {
        failureCause_ = cause;
    }
    return number;
}

int16_t LinuxReportFile::failedWithErrno(int error) {
    return failed(fileErrorOf(error), std::strerror(error));
}

// Tries at least once, even with a wait of zero. Each call has its own deadline, so open(), which
// takes two locks, may wait up to twice lockWaitSeconds_.
int16_t LinuxReportFile::waitForLock(int fd, bool (*takeLock)(int fd), const char* kind) {
    const double deadline = monotonicSeconds() + lockWaitSeconds_;
    for (;;) {
        if (takeLock(fd)) {
            return file_error::none;
        }
        // Saved at once, before later calls can change errno.
        const int error = errno;
        if (noLocksHere(error)) {
            return file_error::none;
        }
        if (!lockHeldElsewhere(error)) {
            return failedWithErrno(error);
        }
        if (monotonicSeconds() >= deadline) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", lockWaitSeconds_);
            return failed(file_error::permissionDenied, std::string("locked by another program (") +
                                                            kind + ") for " + seconds + " s");
        }
        sleepFor(lockRetrySeconds);
    }
}

// Answers with an empty string when the path can be appended to or a new file could be made there.
// It opens without O_CREAT, so asking never leaves a file behind.
std::string reportPlaceFault(const std::string& path) {
    // O_NONBLOCK keeps a FIFO without a reader from blocking here; the open fails instead.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        struct stat status {};
        const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
        ::close(fd);
        return regular ? std::string() : "not a regular file";
    }
    const int error = errno;
    if (error == ELOOP) {
        return "a symbolic link, which is not followed";
    }
    if (error != ENOENT) {
        return std::strerror(error);
    }
    // The folder that would hold the new file: "." for "run.txt", "/" for "/run.txt", "/var/log"
    // for "/var/log/run.txt".
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    // Making a file needs both write and search rights on the folder. AT_EACCESS tests the
    // effective user, as open itself does, not the real one.
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return std::strerror(errno);
    }
    return {};
}

// Goes further than reportPlaceFault: it also compares the free space and, for a file that exists,
// tries the real open with its locks.
std::string appendPlaceFault(const std::string& path, double lockWaitSeconds,
                             uint64_t bytesNeeded) {
    if (std::string fault = reportPlaceFault(path); !fault.empty()) {
        return fault;
    }
    struct stat status {};
    const bool exists = lstat(path.c_str(), &status) == 0;
    const std::size_t slash = path.find_last_of('/');
    const std::string place = exists                       ? path
                              : slash == std::string::npos ? "."
                              : slash == 0                 ? "/"
                                                           : path.substr(0, slash);
    struct statvfs room {};
    // If the file system can't be asked, the space check is skipped and is no fault.
    if (statvfs(place.c_str(), &room) == 0) {
        // f_bavail counts the blocks left to unprivileged users, in units of f_frsize: 100 blocks
        // of 4096 bytes are 409600 bytes free.
        const uint64_t free = static_cast<uint64_t>(room.f_bavail) * room.f_frsize;
        if (free < bytesNeeded) {
            return "no room: " + std::to_string(free) + " bytes free of the " +
                   std::to_string(bytesNeeded) + " it may take";
        }
    }
    // Stops here for a new file, because the probe's open() would create it.
    if (!exists) {
        return {};
    }
    LinuxReportFile probe(lockWaitSeconds);
    if (probe.open(path.c_str()) != file_error::none) {
        return probe.failureCause();
    }
    probe.close();
    return {};
}

// Closes a file still open, then opens, checks the type, takes both locks and only then stores the
// descriptor. After a failure fd_ stays -1, so the other methods answer notOpen.
int16_t LinuxReportFile::open(const char* path) {
    close();
    failureCause_.clear();
    appended_.clear();
    // Non-blocking only for the opening, so a FIFO or device of that name
    // cannot hold the program up before it is refused.
    const int fd = ::open(path, O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                          reportFileMode);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) {
            return failed(fileErrorOf(error), "a symbolic link, which is not followed");
        }
        return failedWithErrno(error);
    }
    struct stat status {};
    int16_t failure = file_error::none;
    if (fstat(fd, &status) != 0) {
        failure = failedWithErrno(errno);
    } else if (!S_ISREG(status.st_mode)) {
        failure = failed(file_error::accessError, "not a regular file");
    } else if ((failure = waitForLock(fd, takeFlock, "flock")) != file_error::none ||
               (failure = waitForLock(fd, takeOpenFileLock, "fcntl")) != file_error::none) {
        // The lock's failure is noted.
    } else if (fcntl(fd, F_SETFL, O_APPEND) != 0) {
        // F_SETFL replaced the status flags as a whole: O_APPEND had to be named again to stay,
        // and O_NONBLOCK fell away.
        failure = failedWithErrno(errno);
    }
    if (failure != file_error::none) {
        ::close(fd);
        return failure;
    }
    fd_ = fd;
    return file_error::none;
}

int16_t LinuxReportFile::size(int32_t& bytes) {
    if (fd_ < 0) {
        return file_error::notOpen;
    }
    struct stat status {};
    if (fstat(fd_, &status) != 0) {
        return failedWithErrno(errno);
    }
    // Offsets are int32_t, so 2147483647 bytes is the largest size accepted; `bytes` is left unset
    // beyond it.
    if (status.st_size > std::numeric_limits<int32_t>::max()) {
        // Larger than the program's file offsets can reach.
        return file_error::accessError;
    }
    bytes = static_cast<int32_t>(status.st_size);
    return file_error::none;
}

// Reads exactly `bytes` bytes or fails, and on failure the target may be partly filled.
int16_t LinuxReportFile::readAt(int32_t offset, uint8_t* target, uint16_t bytes) {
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
            return failedWithErrno(errno);
        }
        // End of file. Without this check the loop would never end on a file that is too short.
        if (got == 0) {
            return failed(file_error::ioError, "the file ends before the bytes asked for");
        }
        done += static_cast<std::size_t>(got);
    }
    return file_error::none;
}

// Only ever shortens: a negative length or one at or past the end changes nothing and succeeds,
// where ftruncate would fill a longer file up with zeros.
int16_t LinuxReportFile::truncate(int32_t bytes) {
    if (fd_ < 0) {
        return file_error::notOpen;
    }
    struct stat status {};
    if (fstat(fd_, &status) != 0) {
        return failedWithErrno(errno);
    }
    if (bytes < 0 || bytes >= status.st_size) {
        return file_error::none;
    }
    while (ftruncate(fd_, bytes) != 0) {
        if (errno != EINTR) {
            return failedWithErrno(errno);
        }
    }
    return file_error::none;
}

int16_t LinuxReportFile::append(const uint8_t* source, uint16_t bytes) {
    if (fd_ < 0) {
        return file_error::notOpen;
    }
    // Kept before writing, so appendedText() holds the text even when the file doesn't take it.
    appended_.append(reinterpret_cast<const char*>(source), bytes);
    std::size_t done = 0;
    while (done < bytes) {
        // A write may take only part: if 600 of 1000 bytes go, the next round offers the other
        // 400. O_APPEND puts each at the file's current end.
        const ssize_t put = write(fd_, source + done, bytes - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return failedWithErrno(errno);
        }
        if (put == 0) {
            return failed(file_error::diskFull, "no byte could be written");
        }
        done += static_cast<std::size_t>(put);
    }
    return file_error::none;
}

// Does nothing when no file is open, so it may be called repeatedly.
int16_t LinuxReportFile::close() {
    if (fd_ < 0) {
        return file_error::none;
    }
    int16_t failure = file_error::none;
    // Write errors that the system held back can surface here, so success of append() alone
    // doesn't mean the report is on the disk.
    if (fsync(fd_) != 0) {
        failure = failedWithErrno(errno);
    }
    // Closed whatever fsync said; a failure of either is reported.
    if (::close(fd_) != 0 && failure == file_error::none && errno != EINTR) {
        failure = failedWithErrno(errno);
    }
    // Cleared even after a failure, since Linux frees the descriptor even when close reports
    // EINTR; closing that number again could hit another file.
    fd_ = -1;
    return failure;
}
