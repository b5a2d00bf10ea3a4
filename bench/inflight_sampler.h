// The idle share of a block device while the benchmarks write it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

// Samples a block device's requests in flight (reads and writes, as its
// sysfs file gives them) from a thread of its own while switched on.
class InflightSampler {
  public:
    explicit InflightSampler(int fd) : fd_(fd), thread_([this] { sample(); }) {}
    ~InflightSampler() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    InflightSampler(const InflightSampler&) = delete;
    InflightSampler& operator=(const InflightSampler&) = delete;

    void start() {
        samples_ = 0;
        idleSamples_ = 0;
        sampling_ = true;
    }
    // The idle share of the samples since start().
    double finish() {
        sampling_ = false;
        const double samples = static_cast<double>(samples_.load());
        return samples > 0 ? static_cast<double>(idleSamples_.load()) / samples : -1;
    }
    // The sampling thread's CPU seconds so far.
    double cpuSeconds() const { return static_cast<double>(cpuNanoseconds_.load()) / 1e9; }

  private:
    static constexpr long samplingNanoseconds = 50000;
    static constexpr long restingNanoseconds = 1000000;

    void sample() {
        while (!stop_) {
            const bool sampling = sampling_;
            if (sampling) {
                char text[64];
                const ssize_t length = pread(fd_, text, sizeof text - 1, 0);
                long long reads = 0;
                long long writes = 0;
                if (length > 0) {
                    text[length] = '\0';
                    if (std::sscanf(text, "%lld %lld", &reads, &writes) == 2) {
                        ++samples_;
                        idleSamples_ += reads == 0 && writes == 0 ? 1 : 0;
                    }
                }
            }
            const timespec pause{0, sampling ? samplingNanoseconds : restingNanoseconds};
            clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
            timespec own{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &own);
            cpuNanoseconds_ = static_cast<int64_t>(own.tv_sec) * 1000000000 + own.tv_nsec;
        }
    }

    int fd_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> sampling_{false};
    std::atomic<int64_t> samples_{0};
    std::atomic<int64_t> idleSamples_{0};
    std::atomic<int64_t> cpuNanoseconds_{0};
    std::thread thread_;
};

// The sampler of the sysfs file at `path` in `sampler`, none for an empty
// path; false, with the cause on standard error, when the file cannot be
// opened.
inline bool openInflightSampler(const std::string& path,
                                std::unique_ptr<InflightSampler>& sampler) {
    if (path.empty()) {
        return true;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(path.c_str());
        return false;
    }
    sampler = std::make_unique<InflightSampler>(fd);
    return true;
}
