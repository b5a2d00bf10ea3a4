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
class FaultyDisk final : public DiskBackend {
  public:
    // Over a disk that must outlive this one.
    FaultyDisk(DiskBackend& inner, DiskFaults faults) : inner_(inner), faults_(std::move(faults)) {}
    // Over a disk that this one owns.
    FaultyDisk(std::unique_ptr<DiskBackend> owned, DiskFaults faults)
        : owned_(std::move(owned)), inner_(*owned_), faults_(std::move(faults)) {}

    int64_t sectorCount() const override { return inner_.sectorCount(); }
    uint64_t reportedSectorCount() const override { return inner_.reportedSectorCount(); }
    uint16_t bytesPerSector() const override { return inner_.bytesPerSector(); }
    BiosMode biosMode() const override { return inner_.biosMode(); }
    DiskIdentity identity() const override { return inner_.identity(); }
    HiddenSectors hiddenSectors() const override { return inner_.hiddenSectors(); }
    uint8_t readSectors(int64_t first, uint16_t count, uint8_t* target) override;
    uint8_t writeSectors(int64_t first, uint16_t count, const uint8_t* source) override;
    uint8_t reset() override;
    uint8_t flush() override;
    uint8_t release() override;
    uint16_t identifyFailure() const override;
    uint8_t writeBlocks(int64_t first, uint16_t blockSectors, const uint8_t* const* sources,
                        int blocks) override;
    uint8_t readRun(int64_t first, int64_t sectors, uint8_t*& data) override;

  private:
    // Alters the sectors of a successful read that lie in a corrupt range.
    void corruptRead(int64_t first, int64_t count, uint8_t* target) const;

    std::unique_ptr<DiskBackend> owned_;
    DiskBackend& inner_;
    DiskFaults faults_;
    bool unflushedWrites_ = false;
};
