/*
 * Runs a batch of vectored reads or writes in two steps: start() records the requests and hands
 * them to io_uring, and finish() collects the results. Without a ring, start() only records them
 * and finish() does the transfers one by one. count_ marks a batch as pending and outstanding_
 * counts what the kernel still holds. Nothing here takes a lock, so calls on one object must not
 * overlap.
 */
#include "platform/linux/run_io.h"

#include <liburing.h>
#include <unistd.h>

#include <cerrno>

// The header only declares this type, which keeps liburing.h out of it. The constructor and
// destructor must stand where the type is complete, as unique_ptr needs that to delete it.
struct RunIo::Ring {
    io_uring ring{};
};

RunIo::RunIo() {
    auto ring = std::make_unique<Ring>();
    if (io_uring_queue_init(maxRequests, &ring->ring, 0) == 0) {
        ring_ = std::move(ring);
    }
}

RunIo::~RunIo() {
    // The kernel must be done with the memory before anyone frees it.
    finish();
    if (ring_) {
        io_uring_queue_exit(&ring_->ring);
    }
}

void RunIo::start(int fd, bool write, const Request* requests, int count) {
    finish();
    fd_ = fd;
    write_ = write;
    count_ = count < maxRequests ? count : maxRequests;
    for (int i = 0; i < count_; ++i) {
        // Copies the request but not the vectors it points to.
        requests_[i] = requests[i];
    }
    if (!ring_) {
        return;
    }
    for (int i = 0; i < count_; ++i) {
        // The ring has room for maxRequests entries and the previous batch is finished, so an
        // entry is free for each request.
        io_uring_sqe* entry = io_uring_get_sqe(&ring_->ring);
        const Request& request = requests_[i];
        if (write) {
            io_uring_prep_writev(entry, fd, request.vectors,
                                 static_cast<unsigned>(request.vectorCount),
                                 static_cast<uint64_t>(request.offset));
        } else {
            io_uring_prep_readv(entry, fd, request.vectors,
                                static_cast<unsigned>(request.vectorCount),
                                static_cast<uint64_t>(request.offset));
        }
        // Completions may arrive in any order; the index leads finish() back to the request and
        // its expected byte count.
        io_uring_sqe_set_data64(entry, static_cast<uint64_t>(i));
    }
    int submitted;
    do {
        submitted = io_uring_submit(&ring_->ring);
    } while (submitted == -EINTR);
    // What the kernel did not take, finish() does in turn.
    outstanding_ = submitted > 0 ? submitted : 0;
}

// Stops at the first failure, leaving later requests undone. A short transfer is not resumed but
// becomes EIO.
int RunIo::runInTurn() {
    int error = 0;
    for (int i = 0; i < count_ && error == 0; ++i) {
        const Request& request = requests_[i];
        ssize_t result;
        do {
            result = write_ ? pwritev(fd_, request.vectors, request.vectorCount, request.offset)
                            : preadv(fd_, request.vectors, request.vectorCount, request.offset);
        } while (result < 0 && errno == EINTR);
        if (result < 0) {
            error = errno;
        } else if (static_cast<std::size_t>(result) != request.bytes) {
            error = EIO;
        }
    }
    return error;
}

int RunIo::finish() {
    if (count_ == 0) {
        return 0;
    }
    int error = 0;
    if (!ring_) {
        error = runInTurn();
    } else {
        // Kept because outstanding_ is counted down to 0 in the loop.
        const int submitted = outstanding_;
        while (outstanding_ > 0) {
            io_uring_cqe* completion = nullptr;
            const int waited = io_uring_wait_cqe(&ring_->ring, &completion);
            if (waited == -EINTR) {
                continue;
            }
            if (waited < 0) {
                error = error != 0 ? error : -waited;
                break;
            }
            const auto index = static_cast<int>(io_uring_cqe_get_data64(completion));
            const int result = completion->res;
            // Gives the slot back to the kernel, so the index and result must be read before it.
            io_uring_cqe_seen(&ring_->ring, completion);
            --outstanding_;
            // Only the first error seen is kept, but the loop goes on, since the kernel may still
            // be using the memory of the others.
            if (error == 0 && result < 0) {
                error = -result;
            } else if (error == 0 && static_cast<std::size_t>(result) != requests_[index].bytes) {
                error = EIO;
            }
        }
        if (submitted < count_ || outstanding_ > 0) {
            // The ring failed us. Closing it waits for or cancels what it
            // still holds, and from now on the requests run in turn.
            io_uring_queue_exit(&ring_->ring);
            ring_.reset();
            outstanding_ = 0;
            // Moves the requests never submitted to the front for runInTurn(). With 5 requests and
            // 3 submitted, entries 3 and 4 become 0 and 1, and count_ becomes 2.
            for (int i = 0; i < count_ - submitted; ++i) {
                requests_[i] = requests_[submitted + i];
            }
            count_ -= submitted;
            if (error == 0) {
                error = runInTurn();
            }
        }
    }
    // Ends the batch, so another finish() returns 0 at once.
    count_ = 0;
    return error;
}
