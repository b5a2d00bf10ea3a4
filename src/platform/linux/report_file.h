// The report file on a Linux file system, with the program's file error
// numbers for every failure.
#pragma once

#include <cstdint>
#include <string>

#include "platform/report_file.h"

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

// The same, and besides: an existing file is locked as an append would lock
// it (waiting up to `lockWaitSeconds` for another program's lock) and let go
// again at once, and its file system must have `bytesNeeded` free.
std::string appendPlaceFault(const std::string& path, double lockWaitSeconds, uint64_t bytesNeeded);

class LinuxReportFile final : public ReportFile {
  public:
    explicit LinuxReportFile(double lockWaitSeconds = reportLockWaitSeconds)
        : lockWaitSeconds_(lockWaitSeconds) {}
    LinuxReportFile(const LinuxReportFile&) = delete;
    LinuxReportFile& operator=(const LinuxReportFile&) = delete;
    ~LinuxReportFile();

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
    // Without an open file, every operation but close fails with notOpen;
    // truncate leaves a file that is no longer than `bytes` as it is.
    int16_t size(int32_t& bytes) override;
    int16_t readAt(int32_t offset, uint8_t* target, uint16_t bytes) override;
    int16_t truncate(int32_t bytes) override;
    int16_t append(const uint8_t* source, uint16_t bytes) override;
    // No failure when no file is open.
    int16_t close() override;

    bool isOpen() const { return fd_ >= 0; }

    // Why the first operation that failed since the last open() began did
    // fail, as the system says it; empty when none failed.
    const std::string& failureCause() const { return failureCause_; }

    // Every byte handed to append() since the last open(), written or not.
    const std::string& appendedText() const { return appended_; }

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
    std::string appended_;
};
