// The report file on a Linux file system, with the program's file error
// numbers for every failure.
#pragma once

#include <cstdint>
#include <string>

// The file error number for a failure with `error` (an errno value).
int16_t fileErrorOf(int error);

// How long a report waits for another run that is writing its report to the
// same file.
inline constexpr double reportLockWaitSeconds = 60;

// Why a report could not be appended at `path` now, as the system says it;
// empty when it could. Nothing is written or created: an existing file must
// be a regular file that opens for appending, a missing one a file its
// folder lets this process create.
std::string reportPlaceFault(const std::string& path);

class ReportFile {
  public:
    explicit ReportFile(double lockWaitSeconds = reportLockWaitSeconds)
        : lockWaitSeconds_(lockWaitSeconds) {}
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;
    ~ReportFile();

    // Opens `path` for reading and appending, creating it (mode 0644) when
    // it does not exist. A symbolic link, or anything but a regular file, is
    // refused. The file is locked while it is open, with flock and with an
    // open file description lock (which a network file system passes on to
    // its server), so that runs on one machine or many that append to it
    // take turns; a lock another program holds is waited for up to
    // `lockWaitSeconds` before the file is refused. Where a file system has
    // no locks, the file is used without them. A file that is still open is
    // closed first.
    int16_t open(const char* path);
    int16_t size(int32_t& bytes);
    int16_t readAt(int32_t offset, uint8_t* target, uint16_t bytes);
    int16_t truncate(int32_t bytes);
    // Writes all bytes at the end of the file.
    int16_t append(const uint8_t* source, uint16_t bytes);
    // Puts the file on stable storage and closes it; no failure when no file
    // is open.
    int16_t close();

    bool isOpen() const { return fd_ >= 0; }

    // Why the first operation that failed since the last open() began did
    // fail, as the system says it; empty when none failed.
    const std::string& failureCause() const { return failureCause_; }

  private:
    // Returns `number`, noting `cause` when it is the first failure.
    int16_t failed(int16_t number, const std::string& cause);
    int16_t failedWithErrno(int error);
    // Waits for `takeLock` (one try, false with errno set) to succeed; also
    // succeeds when the file system has no such locks.
    int16_t waitForLock(int fd, bool (*takeLock)(int fd), const char* kind);

    double lockWaitSeconds_;
    int fd_ = -1;
    std::string failureCause_;
};
