// Faults on chosen sectors, laid over any disk backend: for tests, and for
// showing the program's error handling on a real run.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/pc/disk_backend.h"

// Sectors first..last, both included.
struct SectorRange {
    int64_t first = 0;
    int64_t last = 0;
    bool overlaps(int64_t start, int64_t count) const {
        return start <= last && start + count - 1 >= first;
    }
};

struct DiskFaults {
    // Writes touching these sectors fail (status CCh, write fault).
    std::vector<SectorRange> failWrite = {};
    // Reads touching these sectors fail (status 10h, uncorrectable read).
    std::vector<SectorRange> failRead = {};
    // Reads touching these sectors succeed, but every byte of the sectors in
    // the range comes back altered (the others are as the disk holds them).
    std::vector<SectorRange> corrupt = {};
    // Function 00h fails (status 05h, reset failed).
    bool failReset = false;
    // Flushing to stable storage fails (status CCh, write fault), and so
    // does releasing the disk after writes that no flush followed.
    bool failFlush = false;
    // Function 25h fails with this AX; 0: it works.
    uint16_t identifyFailureAx = 0;
};

// A disk backend whose transfers fail or return altered data where the
// faults say; everything else goes to the disk beneath. A failing transfer
// does not reach that disk at all: a run of blocks that touches a failing
// sector fails whole, as the blocks then moved one by one find exactly where.
// Started runs follow the same rules: one that fails here is a ticket with
// its failure, the others the disk beneath's tickets.
class FaultyDisk final : public ForwardingDisk {
  public:
    // Over a disk that must outlive this one.
    FaultyDisk(DiskBackend& inner, DiskFaults faults)
        : ForwardingDisk(inner), faults_(std::move(faults)) {}
    // Over a disk that this one owns.
    FaultyDisk(std::unique_ptr<DiskBackend> owned, DiskFaults faults)
        : ForwardingDisk(*owned), owned_(std::move(owned)), faults_(std::move(faults)) {}

    uint8_t writeBlockRun(const DiskRun& run, const uint8_t* const* sources) override;
    uint8_t readBlockRun(const DiskRun& run, uint8_t* target, uint8_t*& data) override;
    RunTicket startWriteRun(const DiskRun& run, const uint8_t* const* sources) override;
    RunTicket startReadRun(const DiskRun& run) override;
    uint8_t finishRun(const RunTicket& ticket, uint8_t*& data) override;
    bool runFinishable(const RunTicket& ticket) override;
    int runCompletions() const override { return inner().runCompletions(); }
    uint8_t reset() override;
    uint8_t flush() override;
    uint8_t release() override;
    uint16_t identifyFailure() const override;

  private:
    // The status a transfer of `run` fails with here; ok where it does not.
    uint8_t failureOf(bool write, const DiskRun& run) const;
    // Alters the bytes of the corrupt sectors of `run` in `data`.
    void corrupt(const DiskRun& run, uint8_t* data) const;

    std::unique_ptr<DiskBackend> owned_;
    DiskFaults faults_;
    bool unflushedWrites_ = false;
};
