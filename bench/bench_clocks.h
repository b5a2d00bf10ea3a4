// What the benchmarks measure with: their units and their clocks.
#pragma once

#include <chrono>
#include <ctime>

inline constexpr double mebibyte = 1048576.0;
inline constexpr double gibibyte = 1073741824.0;

// Seconds of the monotonic clock.
inline double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU seconds of the whole process, every thread's.
inline double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
