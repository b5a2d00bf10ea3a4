// A few large transfers in flight on one file descriptor at once, for the
// batched transfers of a disk: through io_uring where the kernel offers it,
// otherwise one vectored transfer after the other.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class RunIo {
  public:
    // The most requests of one batch.
    static constexpr int maxRequests = 16;

    struct Request {
        int64_t offset = 0;
        const iovec* vectors = nullptr;
        int vectorCount = 0;
        std::size_t bytes = 0;  // the sum of the vectors' lengths
    };

    RunIo();
    ~RunIo();
    RunIo(const RunIo&) = delete;
    RunIo& operator=(const RunIo&) = delete;

    // Starts a batch of at most maxRequests requests; the vectors and the
    // memory they name must stay until finish(). A batch still running is
    // finished first and its result dropped.
    void start(int fd, bool write, const Request* requests, int count);
    // Waits for the batch; 0 when every request moved all its bytes,
    // otherwise the error number of the first that failed (EIO for one that
    // moved fewer bytes). 0 when no batch runs.
    int finish();
    bool running() const { return count_ > 0; }

    // Whether requests really run side by side (io_uring could be set up).
    bool concurrent() const { return ring_ != nullptr; }

  private:
    struct Ring;
    int runInTurn();

    std::unique_ptr<Ring> ring_;
    int fd_ = -1;
    bool write_ = false;
    Request requests_[maxRequests];
    int count_ = 0;
    // Requests io_uring has not yet completed.
    int outstanding_ = 0;
};
