/*
 * Compares landed read runs with their buffers, either directly in the calling thread or on a pool
 * of threads. A posted comparison goes through one queue to a worker, which compares it unlocked,
 * then stores result and done flag under the mutex that also guards the queue. Completion is
 * announced through a condition variable for wait() and an eventfd counter for callers that poll.
 */
#include "platform/pc/compare_workers.h"

#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>

RunResult comparedRun(const uint8_t* data, const uint8_t* const* buffers, int16_t blockCount,
                      uint32_t bytesPerBlock) {
    RunResult result;
    for (int16_t i = 0; i < blockCount; ++i) {
        if (std::memcmp(data + std::size_t{bytesPerBlock} * static_cast<std::size_t>(i), buffers[i],
                        bytesPerBlock) != 0) {
            result.differing.add(i);
        }
    }
    result.moved = true;
    return result;
}

int processorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

CompareWorkers::CompareWorkers(int threads) : eventFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    for (int i = 0; i < (threads > 0 ? threads : 1); ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

CompareWorkers::~CompareWorkers() {
    {
        // Set under the mutex, so that a worker cannot test the flag, miss the notification and
        // then sleep for good, which would hang the join.
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    posted_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    // Closed only after the joins, since workers still write to it while they drain the queue.
    if (eventFd_ >= 0) {
        close(eventFd_);
    }
}

void CompareWorkers::post(Comparison& comparison) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        comparison.done_ = false;
        queue_.push_back(&comparison);
    }
    posted_.notify_one();
}

bool CompareWorkers::done(const Comparison& comparison) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return comparison.done_;
}

void CompareWorkers::wait(const Comparison& comparison) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&comparison] { return comparison.done_; });
}

void CompareWorkers::takeCompletions() {
    uint64_t count = 0;
    // One read takes the whole count and resets it to zero; with nothing pending the nonblocking
    // descriptor fails at once instead of waiting.
    if (eventFd_ >= 0 && read(eventFd_, &count, sizeof count) < 0) {
        count = 0;
    }
}

void CompareWorkers::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        posted_.wait(lock, [this] { return ending_ || !queue_.empty(); });
        // What was posted is compared even when the workers end, so that no
        // wait for it is left hanging.
        if (queue_.empty()) {
            return;
        }
        Comparison& comparison = *queue_.front();
        queue_.pop_front();
        // Comparing without the lock lets other workers run in parallel and post() go on
        // meanwhile.
        lock.unlock();
        const RunResult result = comparedRun(comparison.data, comparison.buffers,
                                             comparison.blockCount, comparison.bytesPerBlock);
        lock.lock();
        comparison.result = result;
        comparison.done_ = true;
        finished_.notify_all();
        // The done flag is set before this write, so a poller it wakes finds the comparison done.
        if (eventFd_ >= 0) {
            const uint64_t one = 1;
            // It fails only when the counter is full, and readable already.
            const ssize_t written = write(eventFd_, &one, sizeof one);
            static_cast<void>(written);
        }
    }
}
