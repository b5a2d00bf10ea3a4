/*
 * Supplies the one-at-a-time form of started runs, where pending_ carries each run from start to
 * finish, and the wait across several disks.
 */
#include "platform/pc/disk_backend.h"

#include <poll.h>

#include <cerrno>

void DiskBackend::startWriteRun(const DiskRun& run, const uint8_t* const* sources) {
    // Checked before the transfer, because push would check only after the data was written.
    pending_.requireRoom();
    pending_.push({true, run, writeBlockRun(run, sources)});
}

void DiskBackend::startReadRun(const DiskRun& run) {
    pending_.push({false, run, bios_status::ok});
}

uint8_t DiskBackend::finishRun(uint8_t*& data) {
    if (pending_.empty()) {
        return bios_status::badCommand;
    }
    const PendingRun run = pending_.pop();
    return run.write ? run.status : readBlockRun(run.run, nullptr, data);
}

int waitForRun(std::span<DiskBackend* const> disks, int after) {
    const int count = static_cast<int>(disks.size());
    std::vector<pollfd> waits;
    for (;;) {
        waits.clear();
        bool started = false;
        for (int k = 1; k <= count; ++k) {
            // Adding count keeps the index from going negative; with after = -1 and three disks
            // the order is 0, 1, 2.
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
        // A signal restarts the wait; otherwise the disks are asked again, since a readable
        // descriptor only means a run may be finishable.
        while (poll(waits.data(), waits.size(), -1) < 0 && errno == EINTR) {
        }
    }
}
