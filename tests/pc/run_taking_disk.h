// A disk that takes runs of blocks and moves them block by block on the disk
// beneath: a disk with the batched transfer, for tests of the paths that use
// it.
#pragma once

#include <vector>

#include "platform/pc/disk_backend.h"

class RunTakingDisk final : public ForwardingDisk {
  public:
    explicit RunTakingDisk(DiskBackend& inner) : ForwardingDisk(inner) {}

    uint8_t writeBlockRun(const DiskRun& run, const uint8_t* const* sources) override {
        if (run.blockCount == 1) {
            return ForwardingDisk::writeBlockRun(run, sources);
        }
        ++runs_;
        for (int16_t i = 0; i < run.blockCount; ++i) {
            const uint8_t status = ForwardingDisk::writeBlockRun(blockOf(run, i), &sources[i]);
            if (status != bios_status::ok) {
                return status;
            }
        }
        return bios_status::ok;
    }
    uint8_t readBlockRun(const DiskRun& run, uint8_t* target, uint8_t*& data) override {
        if (run.blockCount == 1) {
            return ForwardingDisk::readBlockRun(run, target, data);
        }
        ++runs_;
        const std::size_t bytes = std::size_t{run.blockSectors} * bytesPerSector();
        if (target == nullptr) {
            area_.assign(bytes * static_cast<std::size_t>(run.blockCount), 0);
            target = area_.data();
        }
        for (int16_t i = 0; i < run.blockCount; ++i) {
            uint8_t* landed = nullptr;
            const uint8_t status = ForwardingDisk::readBlockRun(
                blockOf(run, i), target + bytes * static_cast<std::size_t>(i), landed);
            if (status != bios_status::ok) {
                return status;
            }
        }
        data = target;
        return bios_status::ok;
    }

    // The runs of more than one block the disk was handed.
    int runs() const { return runs_; }

  private:
    static DiskRun blockOf(const DiskRun& run, int16_t i) {
        return {run.firstSector + int64_t{i} * run.blockSectors, run.blockSectors, 1};
    }

    std::vector<uint8_t> area_;
    int runs_ = 0;
};
