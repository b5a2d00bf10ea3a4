/*
 * Supplies the default started form of runs, built on a disk's blocking transfers, and the wait
 * that picks which of several disks to finish next.
 */
#include "platform/pc/disk_backend.h"

#include <poll.h>

#include <cerrno>

RunTicket DiskBackend::startWriteRun(const DiskRun& run, const uint8_t* const* sources) {
    return RunTicket{true, run, writeBlockRun(run, sources)};
}

RunTicket DiskBackend::startReadRun(const DiskRun& run) {
    return RunTicket{false, run};
}

uint8_t DiskBackend::finishRun(const RunTicket& ticket, uint8_t*& data) {
    // A write was already carried out at its start, so only its stored status is left to return.
    if (ticket.write || ticket.status != bios_status::ok) {
        return ticket.status;
    }
    return readBlockRun(ticket.run, nullptr, data);
}

int waitForRun(std::span<const DiskInFlight> disks, int after) {
    const int count = static_cast<int>(disks.size());
    std::vector<pollfd> waits;
    for (;;) {
        waits.clear();
        bool started = false;
        for (int k = 1; k <= count; ++k) {
            // With 3 disks and `after` 1 the order is 2, 0, 1; the second modulo keeps a negative
            // `after` in range.
            const int d = ((after + k) % count + count) % count;
            const DiskInFlight& inFlight = disks[static_cast<std::size_t>(d)];
            if (inFlight.oldest == nullptr) {
                continue;
            }
            started = true;
            const int completions = inFlight.disk->runCompletions();
            if (completions < 0 || inFlight.disk->runFinishable(*inFlight.oldest)) {
                return d;
            }
            waits.push_back({completions, POLLIN, 0});
        }
        if (!started) {
            return -1;
        }
        // A signal only repeats the poll; any other return leads back to asking each disk again.
        while (poll(waits.data(), waits.size(), -1) < 0 && errno == EINTR) {
        }
    }
}
