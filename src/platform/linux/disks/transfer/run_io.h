// Batches of large transfers in flight on file descriptors at once, for the
// runs of a disk: through io_uring where the kernel offers it, otherwise one
// vectored transfer after the other as each batch starts.
//
// A descriptor and a stretch of memory may be registered with the ring, so
// that the kernel takes the file and pins the memory's pages once rather
// than for every request: a request on the registered descriptor names it
// by its place in the ring, and one whose only vector lies in the
// registered memory reads or writes it as a fixed buffer.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class RunIo {
  public:
    // Batches that can be in flight together, and the requests of one.
    static constexpr int batches = 8;
    static constexpr int maxRequests = 64;

    struct Request {
        int64_t offset = 0;
        const iovec* vectors = nullptr;
        int vectorCount = 0;
        std::size_t bytes = 0;  // the sum of the vectors' lengths
    };

    // `concurrent` false: requests run in turn, as where the kernel has no
    // io_uring.
    explicit RunIo(bool concurrent = true);
    ~RunIo();
    RunIo(const RunIo&) = delete;
    RunIo& operator=(const RunIo&) = delete;

    // Whether the requests of a batch are in flight together.
    bool concurrent() const { return ring_ != nullptr; }

    // Registers `fd` (one at a time) and the `bytes` from `memory` on (one
    // stretch at a time) with the ring; false where the kernel refuses (the
    // requests then go as before). The memory must stay until it is
    // unregistered or the RunIo ends. Each replaces what was registered.
    // REQUIRES: no batch in flight.
    bool registerFile(int fd);
    bool registerMemory(uint8_t* memory, std::size_t bytes);
    // Gives both up: the ring no longer holds the file open, so that closing
    // the descriptor releases it. REQUIRES: no batch in flight.
    void unregister();
    bool fileRegistered() const { return registeredFd_ >= 0; }
    bool memoryRegistered() const { return registeredBytes_ > 0; }

    // Starts batch `batch` (0 to batches - 1) of at most maxRequests
    // requests; the vectors and the memory they name must stay until it is
    // finished. Without a ring, the requests run now, one after the other.
    // A batch of that number still running is finished first, its result
    // dropped.
    void start(int batch, int fd, bool write, const Request* requests, int count);
    // Waits for the batch; 0 when every request moved all its bytes,
    // otherwise the error number of the first that failed (EIO for one that
    // moved fewer bytes). 0 when the batch does not run.
    int finish(int batch);
    bool running(int batch) const { return batches_[batch].count > 0; }
    // Without waiting: whether finish(batch) would not wait.
    bool done(int batch);
    // Waits until no request of any batch is in flight; each batch keeps its
    // result for finish().
    void drain();
    // A descriptor that poll(2) finds readable once requests completed
    // after done() last looked; -1 where requests never stay in flight.
    int completions() const { return eventFd_; }

  private:
    struct Ring;
    struct Batch {
        Request requests[maxRequests];
        int count = 0;
        // Given to io_uring (else run in turn at the start).
        bool inRing = false;
        // Requests taken by io_uring and not yet completed.
        int outstanding = 0;
        int error = 0;
    };
    static int runInTurn(int fd, bool write, const Batch& batch);
    // Takes one completion, of whichever batch: waiting for it, or only
    // when there is one.
    bool reap(bool wait);
    void dropRing();

    std::unique_ptr<Ring> ring_;
    int eventFd_ = -1;
    int registeredFd_ = -1;
    const uint8_t* registeredMemory_ = nullptr;
    std::size_t registeredBytes_ = 0;
    Batch batches_[batches];
};
