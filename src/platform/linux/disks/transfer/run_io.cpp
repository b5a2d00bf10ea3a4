/*
 * Carries out batches of reads and writes through one io_uring ring, or with preadv and pwritev
 * inside start where there is no ring. After start, done polls a batch, drain waits for all of
 * them and keeps their results, and finish waits for one and hands out its error. A completion may
 * belong to another batch than the one asked about, so reap sorts it by its tag. A registered file
 * and memory stretch are shortcuts that start checks for each request. A ring that fails is
 * dropped for good.
 */
#include "platform/linux/disks/transfer/run_io.h"

#include <liburing.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

struct RunIo::Ring {
    io_uring ring{};
};

RunIo::RunIo(bool concurrent) {
    auto ring = std::make_unique<Ring>();
    // One entry for every request of every batch, so a full batch finds room while the others are
    // in flight.
    if (concurrent && io_uring_queue_init(batches * maxRequests, &ring->ring, 0) == 0) {
        ring_ = std::move(ring);
        // Without the descriptor the ring still works; only waiting on
        // several disks at once cannot ask it.
        eventFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // A descriptor the ring does not signal would never become readable, so it is given up
        // like one that could not be created.
        if (eventFd_ >= 0 && io_uring_register_eventfd(&ring_->ring, eventFd_) != 0) {
            close(eventFd_);
            eventFd_ = -1;
        }
    }
}

RunIo::~RunIo() {
    // The kernel must be done with the memory before anyone frees it.
    for (int b = 0; b < batches; ++b) {
        finish(b);
    }
    // After the batches, whose requests may use the registrations, and before the ring goes, which
    // the calls need.
    unregister();
    if (ring_) {
        io_uring_queue_exit(&ring_->ring);
    }
    if (eventFd_ >= 0) {
        close(eventFd_);
    }
}

bool RunIo::registerFile(int fd) {
    if (!ring_) {
        return false;
    }
    // The ring takes one file table at a time, so the old one goes first. If the new registration
    // then fails, nothing is registered and start passes plain descriptors.
    if (registeredFd_ >= 0) {
        io_uring_unregister_files(&ring_->ring);
        registeredFd_ = -1;
    }
    if (io_uring_register_files(&ring_->ring, &fd, 1) != 0) {
        return false;
    }
    registeredFd_ = fd;
    return true;
}

bool RunIo::registerMemory(uint8_t* memory, std::size_t bytes) {
    if (!ring_) {
        return false;
    }
    if (registeredBytes_ > 0) {
        io_uring_unregister_buffers(&ring_->ring);
        registeredBytes_ = 0;
    }
    const iovec stretch{memory, bytes};
    if (io_uring_register_buffers(&ring_->ring, &stretch, 1) != 0) {
        return false;
    }
    // Recorded only on success. registeredBytes_ of 0 is the mark for no memory; the pointer may
    // then be stale and is not looked at.
    registeredMemory_ = memory;
    registeredBytes_ = bytes;
    return true;
}

void RunIo::unregister() {
    if (ring_ && registeredFd_ >= 0) {
        io_uring_unregister_files(&ring_->ring);
    }
    if (ring_ && registeredBytes_ > 0) {
        io_uring_unregister_buffers(&ring_->ring);
    }
    registeredFd_ = -1;
    registeredBytes_ = 0;
}

void RunIo::start(int batch, int fd, bool write, const Request* requests, int count) {
    // The slot must be idle before it is reused, or late completions would count against the new
    // batch. Its earlier error is lost here unless finish was called before.
    finish(batch);
    Batch& started = batches_[batch];
    started.count = count < maxRequests ? count : maxRequests;
    started.error = 0;
    started.inRing = ring_ != nullptr;
    for (int i = 0; i < started.count; ++i) {
        // reap compares results with these copies, so the caller's array may go after start; the
        // memory being transferred must stay until the batch is done.
        started.requests[i] = requests[i];
    }
    if (!started.inRing) {
        // Here start blocks until the transfers are over, and finish merely hands out the error.
        started.error = runInTurn(fd, write, started);
        return;
    }
    for (int i = 0; i < started.count; ++i) {
        io_uring_sqe* entry = io_uring_get_sqe(&ring_->ring);
        const Request& request = started.requests[i];
        const auto vectors = static_cast<unsigned>(request.vectorCount);
        const auto offset = static_cast<uint64_t>(request.offset);
        // registeredFd_ is -1 while nothing is registered, which no open descriptor equals.
        const bool fixedFile = fd == registeredFd_;
        // The registered descriptor by its place in the ring's table.
        const int file = fixedFile ? 0 : fd;
        const auto* first = static_cast<const uint8_t*>(request.vectors[0].iov_base);
        // The fixed calls take a single buffer that lies wholly inside the registered stretch.
        // With 8192 bytes registered, a request of 4096 fits at distance 4096 but not at 4608. The
        // size is compared before the subtraction, which is unsigned and would wrap for a larger
        // request.
        const bool fixedMemory =
            request.vectorCount == 1 && registeredBytes_ > 0 && first >= registeredMemory_ &&
            request.bytes <= registeredBytes_ &&
            static_cast<std::size_t>(first - registeredMemory_) <= registeredBytes_ - request.bytes;
        if (fixedMemory) {
            // Only reads it for a write.
            auto* buffer = const_cast<uint8_t*>(first);
            const auto bytes = static_cast<unsigned>(request.bytes);
            if (write) {
                // The last 0 is the index of the one registered buffer.
                io_uring_prep_write_fixed(entry, file, buffer, bytes, offset, 0);
            } else {
                io_uring_prep_read_fixed(entry, file, buffer, bytes, offset, 0);
            }
        } else if (write) {
            io_uring_prep_writev(entry, file, request.vectors, vectors, offset);
        } else {
            io_uring_prep_readv(entry, file, request.vectors, vectors, offset);
        }
        if (fixedFile) {
            // Makes the kernel take `file` as a place in the table; without the flag, 0 would mean
            // descriptor 0. It follows the prep call, which fills in the entry.
            io_uring_sqe_set_flags(entry, IOSQE_FIXED_FILE);
        }
        // With maxRequests 16, request 5 of batch 1 gets tag 21, and reap recovers 21 / 16 = 1 and
        // 21 % 16 = 5.
        io_uring_sqe_set_data64(entry, static_cast<uint64_t>(batch * maxRequests + i));
    }
    int submitted;
    do {
        submitted = io_uring_submit(&ring_->ring);
    } while (submitted == -EINTR);
    started.outstanding = submitted > 0 ? submitted : 0;
    if (started.outstanding < started.count) {
        // The ring failed us: this batch fails, and from now on requests
        // run in turn.
        dropRing();
        // dropRing marks only batches with requests outstanding, and this one may have had none
        // accepted.
        started.error = EIO;
    }
}

// Stops at the first failure and returns its errno value; the requests after it are not tried.
int RunIo::runInTurn(int fd, bool write, const Batch& batch) {
    int error = 0;
    for (int i = 0; i < batch.count && error == 0; ++i) {
        const Request& request = batch.requests[i];
        ssize_t result;
        do {
            result = write ? pwritev(fd, request.vectors, request.vectorCount, request.offset)
                           : preadv(fd, request.vectors, request.vectorCount, request.offset);
        } while (result < 0 && errno == EINTR);
        if (result < 0) {
            error = errno;
        } else if (static_cast<std::size_t>(result) != request.bytes) {
            // A short transfer is a failure too; it is not continued.
            error = EIO;
        }
    }
    return error;
}

// Takes one completion, whichever batch it belongs to. Without waiting, false may just mean that
// none is ready, so only the callers that wait treat it as a broken ring.
bool RunIo::reap(bool wait) {
    io_uring_cqe* completion = nullptr;
    int waited;
    do {
        waited = wait ? io_uring_wait_cqe(&ring_->ring, &completion)
                      : io_uring_peek_cqe(&ring_->ring, &completion);
    } while (waited == -EINTR);
    if (waited < 0) {
        return false;
    }
    // Tag and result are read before the entry is handed back, after which the kernel may reuse
    // it.
    const auto tag = static_cast<int>(io_uring_cqe_get_data64(completion));
    const int result = completion->res;
    io_uring_cqe_seen(&ring_->ring, completion);
    Batch& batch = batches_[tag / maxRequests];
    --batch.outstanding;
    // The first error recorded stays; later ones only lower the count.
    if (batch.error == 0 && result < 0) {
        batch.error = -result;
    } else if (batch.error == 0 &&
               static_cast<std::size_t>(result) != batch.requests[tag % maxRequests].bytes) {
        batch.error = EIO;
    }
    return true;
}

void RunIo::dropRing() {
    // Closing the ring waits for or cancels what it still holds; a request
    // it never completed counts as failed.
    io_uring_queue_exit(&ring_->ring);
    ring_.reset();
    // The registrations went with the ring.
    registeredFd_ = -1;
    registeredBytes_ = 0;
    for (Batch& batch : batches_) {
        // A batch whose requests have all completed keeps the result it has.
        if (batch.outstanding > 0 && batch.error == 0) {
            batch.error = EIO;
        }
        batch.outstanding = 0;
    }
    if (eventFd_ >= 0) {
        close(eventFd_);
        eventFd_ = -1;
    }
}

bool RunIo::done(int batch) {
    const Batch& asked = batches_[batch];
    // Without a ring nothing is in flight: the batch ran inside start, or dropRing settled it.
    // True means that finish will not block.
    if (!ring_ || asked.outstanding == 0) {
        return true;
    }
    // Emptied before the completions are taken, so that one coming after
    // them makes the descriptor readable again.
    uint64_t signalled = 0;
    // The descriptor is non-blocking, so the read returns at once even when nothing was signalled;
    // the value itself is not needed.
    if (eventFd_ >= 0 && read(eventFd_, &signalled, sizeof signalled) < 0) {
        signalled = 0;
    }
    // Completions of other batches met on the way are counted for them.
    while (asked.outstanding > 0 && reap(false)) {
    }
    return asked.outstanding == 0;
}

void RunIo::drain() {
    for (const Batch& batch : batches_) {
        while (ring_ && batch.outstanding > 0) {
            // The ring is tested again on every pass, because dropRing removes it and zeroes the
            // counts.
            if (!reap(true)) {
                dropRing();
            }
        }
    }
}

int RunIo::finish(int batch) {
    Batch& finished = batches_[batch];
    // Nothing started, or already finished: an error is handed out once, and a second call returns
    // 0.
    if (finished.count == 0) {
        return 0;
    }
    while (ring_ && finished.outstanding > 0) {
        if (!reap(true)) {
            dropRing();
        }
    }
    // Frees the slot; error stays in place until the next start clears it.
    finished.count = 0;
    return finished.error;
}
