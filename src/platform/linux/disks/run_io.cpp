/*
 * Runs batches of vectored reads and writes through io_uring where the ring could be set up, and
 * one request after another otherwise. start copies the requests into the batch's slot and submits
 * them; finish waits for the slot and returns its first recorded error as an errno value, 0 for
 * success. Without a ring, start only records the batch and the transfers happen inside finish.
 * The batches share one ring, so waiting for one may take completions of another.
 */
#include "platform/linux/disks/run_io.h"

#include <liburing.h>
#include <unistd.h>

#include <cerrno>

struct RunIo::Ring {
    io_uring ring{};
};

RunIo::RunIo(bool concurrent) {
    auto ring = std::make_unique<Ring>();
    // One entry for every request of every batch, so a full batch finds room however many others
    // are in flight.
    if (concurrent && io_uring_queue_init(batches * maxRequests, &ring->ring, 0) == 0) {
        ring_ = std::move(ring);
    }
}

RunIo::~RunIo() {
    // The kernel must be done with the memory before anyone frees it.
    for (int b = 0; b < batches; ++b) {
        // Without a ring this still carries out a batch that was started and not yet finished.
        finish(b);
    }
    if (ring_) {
        io_uring_queue_exit(&ring_->ring);
    }
}

void RunIo::start(int batch, int fd, bool write, const Request* requests, int count) {
    // Completions of the slot's earlier requests would otherwise be counted against the new batch.
    // The earlier error is gone after this, so a caller who needs it finishes first.
    finish(batch);
    Batch& started = batches_[batch];
    started.fd = fd;
    started.write = write;
    started.count = count < maxRequests ? count : maxRequests;
    started.error = 0;
    started.inRing = ring_ != nullptr;
    for (int i = 0; i < started.count; ++i) {
        // reap and runInTurn read these copies later, so the caller's array may go after start;
        // the memory being transferred must stay until finish.
        started.requests[i] = requests[i];
    }
    if (!started.inRing) {
        return;
    }
    for (int i = 0; i < started.count; ++i) {
        io_uring_sqe* entry = io_uring_get_sqe(&ring_->ring);
        const Request& request = started.requests[i];
        const auto vectors = static_cast<unsigned>(request.vectorCount);
        const auto offset = static_cast<uint64_t>(request.offset);
        if (write) {
            io_uring_prep_writev(entry, fd, request.vectors, vectors, offset);
        } else {
            io_uring_prep_readv(entry, fd, request.vectors, vectors, offset);
        }
        // The tag names batch and request: with maxRequests 8, request 3 of batch 2 gets 19, and
        // reap recovers 19 / 8 = 2 and 19 % 8 = 3.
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
        // Needed besides dropRing, which marks only batches with requests outstanding; here none
        // may have been accepted.
        started.error = EIO;
    }
}

int RunIo::runInTurn(Batch& batch) {
    int error = 0;
    for (int i = 0; i < batch.count && error == 0; ++i) {
        const Request& request = batch.requests[i];
        ssize_t result;
        do {
            result = batch.write
                         ? pwritev(batch.fd, request.vectors, request.vectorCount, request.offset)
                         : preadv(batch.fd, request.vectors, request.vectorCount, request.offset);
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

bool RunIo::reap() {
    io_uring_cqe* completion = nullptr;
    int waited;
    do {
        waited = io_uring_wait_cqe(&ring_->ring, &completion);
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
    for (Batch& batch : batches_) {
        if (batch.outstanding > 0 && batch.error == 0) {
            batch.error = EIO;
        }
        batch.outstanding = 0;
    }
}

int RunIo::finish(int batch) {
    Batch& finished = batches_[batch];
    if (finished.count == 0) {
        return 0;
    }
    // Asks how the batch was started, not whether the ring still exists: a batch failed by
    // dropRing must not be run a second time.
    if (finished.inRing) {
        while (ring_ && finished.outstanding > 0) {
            if (!reap()) {
                dropRing();
            }
        }
    } else if (finished.error == 0) {
        finished.error = runInTurn(finished);
    }
    finished.count = 0;
    return finished.error;
}
