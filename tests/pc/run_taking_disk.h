// A sim disk that takes runs of blocks and moves them block by block: a disk
// with the batched transfer, for tests of the paths that use it.
#pragma once

#include <vector>

#include "platform/pc/disk_backend.h"
#include "platform/sim/sim_disk.h"

class RunTakingDisk final : public DiskBackend {
  public:
    explicit RunTakingDisk(SimDisk& inner) : inner_(inner) {}

    int64_t sectorCount() const override { return inner_.sectorCount(); }
    uint16_t bytesPerSector() const override { return inner_.bytesPerSector(); }
    BiosMode biosMode() const override { return inner_.biosMode(); }
    DiskIdentity identity() const override { return inner_.identity(); }
    uint8_t readSectors(int64_t first, uint16_t count, uint8_t* target) override {
        return inner_.readSectors(first, count, target);
    }
    uint8_t writeSectors(int64_t first, uint16_t count, const uint8_t* source) override {
        return inner_.writeSectors(first, count, source);
    }
    uint8_t reset() override { return inner_.reset(); }
    uint8_t flush() override { return inner_.flush(); }
    uint8_t release() override { return inner_.release(); }

    uint8_t writeBlocks(int64_t first, uint16_t blockSectors, const uint8_t* const* sources,
                        int blocks) override {
        ++runs_;
        for (int i = 0; i < blocks; ++i) {
            const uint8_t status =
                inner_.writeSectors(first + int64_t{i} * blockSectors, blockSectors, sources[i]);
            if (status != bios_status::ok) {
                return status;
            }
        }
        return bios_status::ok;
    }
    uint8_t readRun(int64_t first, int64_t sectors, uint8_t*& data) override {
        ++runs_;
        const uint16_t sectorBytes = bytesPerSector();
        area_.assign(static_cast<std::size_t>(sectors) * sectorBytes, 0);
        for (int64_t k = 0; k < sectors; ++k) {
            const uint8_t status = inner_.readSectors(
                first + k, 1, area_.data() + static_cast<std::size_t>(k) * sectorBytes);
            if (status != bios_status::ok) {
                return status;
            }
        }
        data = area_.data();
        return bios_status::ok;
    }

    // The runs the disk was handed.
    int runs() const { return runs_; }

  private:
    SimDisk& inner_;
    std::vector<uint8_t> area_;
    int runs_ = 0;
};
