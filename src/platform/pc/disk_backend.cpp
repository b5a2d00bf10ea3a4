#include "platform/pc/disk_backend.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

void DiskBackend::pend(const PendingRun& run) {
    // More runs than may be in flight: the caller broke the rule, and its
    // runs' outcomes would go to the wrong runs.
    if (pendingCount_ == maxStartedRuns) {
        std::abort();
    }
    pending_[pendingCount_++] = run;
}

void DiskBackend::startWriteRun(const DiskRun& run, const uint8_t* const* sources) {
    pend({true, run, writeBlockRun(run, sources)});
}

void DiskBackend::startReadRun(const DiskRun& run) {
    pend({false, run, bios_status::ok});
}

uint8_t DiskBackend::finishRun(uint8_t*& data) {
    if (pendingCount_ == 0) {
        return bios_status::badCommand;
    }
    const PendingRun run = pending_[0];
    std::copy(pending_ + 1, pending_ + pendingCount_, pending_);
    --pendingCount_;
    return run.write ? run.status : readBlockRun(run.run, nullptr, data);
}

int waitForRun(std::span<DiskBackend* const> disks, int after) {
    const int count = static_cast<int>(disks.size());
    std::vector<pollfd> waits;
    for (;;) {
        waits.clear();
        bool started = false;
        for (int k = 1; k <= count; ++k) {
            const int d = ((after + k) % count + count) % count;
            DiskBackend& disk = *disks[static_cast<std::size_t>(d)];
            if (disk.startedRuns() == 0) {
                continue;
            }
            started = true;
            const int completions = disk.runCompletions();
            if (completions < 0 || disk.runFinishable()) {
                return d;
            }
            waits.push_back({completions, POLLIN, 0});
        }
        if (!started) {
            return -1;
        }
        while (poll(waits.data(), waits.size(), -1) < 0 && errno == EINTR) {
        }
    }
}
