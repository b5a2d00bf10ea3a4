// An in-memory disk for tests.
//
// Any sector count and sector size, stored sparsely: only chunks that were
// written cost memory, so a disk of 2^31 sectors and more is cheap as long
// as tests write little of it. Unwritten sectors read as the fill byte.
// Every read and write that reaches the disk is recorded with hashes of the
// bytes moved, so tests can check what each transfer carried without
// keeping copies (a complement pass must carry the complement of the pass
// before it: its hash equals that pass's complementHash).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/pc/disk_backend.h"

struct SimDiskConfig {
    int64_t sectorCount = 2048;
    uint16_t bytesPerSector = 512;
    BiosMode mode = BiosMode::extended;
    DiskIdentity identity{"SIM-DISK", "SIM0001", "1.0"};
    uint8_t fillByte = 0;
    // When set, function 48h reports this count instead of the real one
    // (a count with its top bit set stands for a disk too big to describe).
    std::optional<uint64_t> reportedSectorCount;
    // Sectors the disk hides beyond sectorCount, as a drive with a Host
    // Protected Area or a Device Configuration Overlay does.
    HiddenSectors hidden;
};

struct SimDiskAccess {
    enum class Kind { read, write };
    Kind kind;
    int64_t first;
    uint16_t count;
    // Of the bytes moved, and of their bitwise complement.
    uint64_t hash;
    uint64_t complementHash;
};

class SimDisk final : public DiskBackend {
  public:
    explicit SimDisk(SimDiskConfig config = {});
    SimDisk(int64_t sectorCount, uint16_t bytesPerSector = 512, BiosMode mode = BiosMode::extended);

    int64_t sectorCount() const override { return config_.sectorCount; }
    uint64_t reportedSectorCount() const override;
    uint16_t bytesPerSector() const override { return config_.bytesPerSector; }
    BiosMode biosMode() const override { return config_.mode; }
    DiskIdentity identity() const override { return config_.identity; }
    HiddenSectors hiddenSectors() const override { return config_.hidden; }
    uint8_t readSectors(int64_t first, uint16_t count, uint8_t* target) override;
    uint8_t writeSectors(int64_t first, uint16_t count, const uint8_t* source) override;
    uint8_t reset() override;
    // Records the flush; its status is the one set by failFlushes.
    uint8_t flush() override;
    uint8_t release() override;

    // The hash the access records use (64-bit FNV-1a).
    static uint64_t hashOf(const uint8_t* bytes, std::size_t length);
    static uint64_t hashOf(const std::vector<uint8_t>& bytes) {
        return hashOf(bytes.data(), bytes.size());
    }

    // Direct access for tests; neither is recorded.
    std::vector<uint8_t> sectors(int64_t first, int64_t count) const;
    std::vector<uint8_t> sector(int64_t n) const { return sectors(n, 1); }
    void store(int64_t first, const std::vector<uint8_t>& bytes);
    void fill(int64_t first, int64_t count, uint8_t value);
    // True when every byte of sectors first..first+count-1 is `value`.
    bool holdsOnly(uint8_t value, int64_t first, int64_t count) const;
    bool holdsOnly(uint8_t value) const { return holdsOnly(value, 0, config_.sectorCount); }

    // The bytes actually kept in memory.
    std::size_t storedBytes() const;

    const std::vector<SimDiskAccess>& accesses() const { return accesses_; }
    void clearAccesses() { accesses_.clear(); }
    int resets() const { return resets_; }
    // Every flush from now on returns `status` (bios_status::ok: succeeds).
    void failFlushes(uint8_t status) { flushStatus_ = status; }
    // For each flush, how many accesses had been recorded when it came, so
    // that tests see which transfers it followed.
    const std::vector<std::size_t>& flushes() const { return flushes_; }
    bool released() const { return released_; }

  private:
    int64_t chunkOf(int64_t sector) const { return sector / chunkSectors_; }
    std::vector<uint8_t>& chunk(int64_t index);
    void copyOut(int64_t first, int64_t count, uint8_t* target) const;
    void copyIn(int64_t first, int64_t count, const uint8_t* source);
    void record(SimDiskAccess::Kind kind, int64_t first, uint16_t count, const uint8_t* bytes);

    SimDiskConfig config_;
    int64_t chunkSectors_;
    std::map<int64_t, std::vector<uint8_t>> chunks_;
    std::vector<SimDiskAccess> accesses_;
    int resets_ = 0;
    uint8_t flushStatus_ = bios_status::ok;
    std::vector<std::size_t> flushes_;
    bool released_ = false;
};
