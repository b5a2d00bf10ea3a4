// Threads that compare read runs with their buffers for the disk service,
// so that with several disks at work at once no one thread's comparing is
// the limit of a phase.
//
// A comparison is posted, taken by the first worker free, and done once
// done() says so; its result is then the caller's to read. A descriptor
// that poll(2) finds readable once a comparison came done lets a wait for
// the disks wait for the workers too. The workers compare what the caller
// named and nothing else: the caller keeps the data and the buffers as they
// are, and the comparison where it is, until the comparison is done.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/block_run.h"

// The blocks of a read run, as it landed at `data` (its blocks one after
// another), that differ from their buffers.
RunResult comparedRun(const uint8_t* data, const uint8_t* const* buffers, int16_t blockCount,
                      uint32_t bytesPerBlock);

// The processors this process may run on, at least 1.
int processorsAvailable();

class CompareWorkers {
  public:
    // One run's comparison: what the caller sets before posting it, and
    // the result a worker leaves.
    struct Comparison {
        const uint8_t* data = nullptr;
        const uint8_t* const* buffers = nullptr;
        int16_t blockCount = 0;
        uint32_t bytesPerBlock = 0;
        RunResult result;

      private:
        friend class CompareWorkers;
        bool done_ = false;
    };

    // `threads` workers, at least one.
    explicit CompareWorkers(int threads);
    // Compares what is still posted, then ends the workers.
    ~CompareWorkers();
    CompareWorkers(const CompareWorkers&) = delete;
    CompareWorkers& operator=(const CompareWorkers&) = delete;

    int threads() const { return static_cast<int>(threads_.size()); }
    void post(Comparison& comparison);
    bool done(const Comparison& comparison);
    // Until the comparison is done.
    void wait(const Comparison& comparison);
    // Readable once a comparison came done after the last takeCompletions();
    // -1 where it could not be made (then done() must be asked in turn).
    int completions() const { return eventFd_; }
    // Empties the descriptor, before asking done() of the comparisons.
    void takeCompletions();

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable posted_;
    std::condition_variable finished_;
    std::deque<Comparison*> queue_;
    bool ending_ = false;
    int eventFd_ = -1;
    std::vector<std::thread> threads_;
};
