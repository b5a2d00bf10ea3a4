/*
 * Holds the simulated disk as a map from chunk index to bytes, where an absent chunk stands for
 * sectors that still hold the fill byte. A transfer is checked first, then copied through copyIn
 * or copyOut, and only then added to the access list, so a refused transfer leaves no trace. The
 * direct accessors for tests use the same two copy routines but bypass that list, and they throw
 * where a transfer would return a status. flush notes its place in the access list, which ties the
 * two records together.
 */
#include "platform/sim/sim_disk.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {
// Chunks of one pattern block, so that a block write touches one or two.
constexpr int64_t chunkBytes = blockBytes;

// Used by both hashOf and record: the two must hash alike, or a test could not compare the hash of
// expected bytes with an access record.
constexpr uint64_t fnvOffset = 14695981039346656037ull;
constexpr uint64_t fnvPrime = 1099511628211ull;

SimDiskConfig configOf(int64_t sectorCount, uint16_t bytesPerSector, BiosMode mode) {
    SimDiskConfig config;
    config.sectorCount = sectorCount;
    config.bytesPerSector = bytesPerSector;
    config.mode = mode;
    return config;
}
}  // namespace

// The checks read config_ because the parameter has been moved from. They come before the division
// below, which needs a sector size above 0.
SimDisk::SimDisk(SimDiskConfig config) : config_(std::move(config)) {
    if (config_.sectorCount < 0 || config_.bytesPerSector == 0) {
        throw std::invalid_argument("a sim disk needs a sector count >= 0 and a sector size > 0");
    }
    // Rounded down to whole sectors, so no sector straddles two chunks. A sector larger than
    // chunkBytes would give 0, and chunkOf would then divide by zero; such a disk gets one sector
    // per chunk.
    chunkSectors_ = std::max<int64_t>(1, chunkBytes / config_.bytesPerSector);
}

SimDisk::SimDisk(int64_t sectorCount, uint16_t bytesPerSector, BiosMode mode)
    : SimDisk(configOf(sectorCount, bytesPerSector, mode)) {}

// Only the reported number changes: range checks on transfers keep using the real sectorCount.
uint64_t SimDisk::reportedSectorCount() const {
    return config_.reportedSectorCount.value_or(static_cast<uint64_t>(config_.sectorCount));
}

uint64_t SimDisk::hashOf(const uint8_t* bytes, std::size_t length) {
    uint64_t hash = fnvOffset;
    for (std::size_t i = 0; i < length; ++i) {
        hash = (hash ^ bytes[i]) * fnvPrime;
    }
    return hash;
}

// Creates the chunk on first use, filled with the fill byte, so that a write covering part of it
// leaves the other sectors reading as before.
std::vector<uint8_t>& SimDisk::chunk(int64_t index) {
    auto found = chunks_.find(index);
    if (found == chunks_.end()) {
        const auto size = static_cast<std::size_t>(chunkSectors_ * config_.bytesPerSector);
        found = chunks_.emplace(index, std::vector<uint8_t>(size, config_.fillByte)).first;
    }
    return found->second;
}

// Goes chunk by chunk; the caller has checked the range. With 8 sectors to a chunk, first 6 and
// count 5 copy sectors 6 and 7 from chunk 0, then 8 to 10 from chunk 1. It looks chunks up with
// find, since reading must not create any.
void SimDisk::copyOut(int64_t first, int64_t count, uint8_t* target) const {
    const std::size_t sectorBytes = config_.bytesPerSector;
    for (int64_t sector = first; sector < first + count;) {
        const int64_t index = chunkOf(sector);
        const int64_t within = sector - index * chunkSectors_;
        const int64_t run = std::min(chunkSectors_ - within, first + count - sector);
        const std::size_t bytes = static_cast<std::size_t>(run) * sectorBytes;
        const auto found = chunks_.find(index);
        if (found == chunks_.end()) {
            std::memset(target, config_.fillByte, bytes);
        } else {
            std::memcpy(target, found->second.data() + within * sectorBytes, bytes);
        }
        target += bytes;
        sector += run;
    }
}

// Splits the range as copyOut does, but through chunk(), which creates what is absent. Writing
// fill bytes therefore costs memory too.
void SimDisk::copyIn(int64_t first, int64_t count, const uint8_t* source) {
    const std::size_t sectorBytes = config_.bytesPerSector;
    for (int64_t sector = first; sector < first + count;) {
        const int64_t index = chunkOf(sector);
        const int64_t within = sector - index * chunkSectors_;
        const int64_t run = std::min(chunkSectors_ - within, first + count - sector);
        const std::size_t bytes = static_cast<std::size_t>(run) * sectorBytes;
        std::memcpy(chunk(index).data() + within * sectorBytes, source, bytes);
        source += bytes;
        sector += run;
    }
}

void SimDisk::record(SimDiskAccess::Kind kind, int64_t first, uint16_t count,
                     const uint8_t* bytes) {
    const std::size_t length = static_cast<std::size_t>(count) * config_.bytesPerSector;
    uint64_t hash = fnvOffset;
    uint64_t complementHash = fnvOffset;
    for (std::size_t i = 0; i < length; ++i) {
        hash = (hash ^ bytes[i]) * fnvPrime;
        // The complement is computed as an int; without the cast its high bits would enter the
        // hash, and it would no longer match the hash of the complemented bytes.
        complementHash = (complementHash ^ static_cast<uint8_t>(~bytes[i])) * fnvPrime;
    }
    accesses_.push_back({kind, first, count, hash, complementHash});
}

uint8_t SimDisk::writeBlockRun(const DiskRun& run, const uint8_t* const* sources) {
    if (run.blockCount != 1) {
        return bios_status::badCommand;
    }
    // On a disk of 2048 sectors, a block of 8 fits at 2040 (the sum is 2048) and is refused at
    // 2041.
    if (run.firstSector < 0 || run.firstSector + run.blockSectors > config_.sectorCount) {
        return bios_status::sectorNotFound;
    }
    copyIn(run.firstSector, run.blockSectors, sources[0]);
    record(SimDiskAccess::Kind::write, run.firstSector, run.blockSectors, sources[0]);
    return bios_status::ok;
}

uint8_t SimDisk::readBlockRun(const DiskRun& run, uint8_t* target, uint8_t*& data) {
    if (run.blockCount != 1) {
        return bios_status::badCommand;
    }
    if (run.firstSector < 0 || run.firstSector + run.blockSectors > config_.sectorCount) {
        return bios_status::sectorNotFound;
    }
    // With no target from the caller the bytes land in area_, which the next such read overwrites,
    // so `data` is good only until then.
    if (target == nullptr) {
        area_.resize(std::size_t{run.blockSectors} * config_.bytesPerSector);
        target = area_.data();
    }
    copyOut(run.firstSector, run.blockSectors, target);
    record(SimDiskAccess::Kind::read, run.firstSector, run.blockSectors, target);
    data = target;
    return bios_status::ok;
}

uint8_t SimDisk::reset() {
    ++resets_;
    return bios_status::ok;
}

uint8_t SimDisk::flush() {
    // Noted even when the flush is set to fail, so tests see the attempt.
    flushes_.push_back(accesses_.size());
    return flushStatus_;
}

// Only sets a flag; transfers do not consult it.
uint8_t SimDisk::release() {
    released_ = true;
    return bios_status::ok;
}

std::vector<uint8_t> SimDisk::sectors(int64_t first, int64_t count) const {
    if (first < 0 || count < 0 || first + count > config_.sectorCount) {
        throw std::out_of_range("sectors beyond the sim disk");
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(count) * config_.bytesPerSector);
    copyOut(first, count, bytes.data());
    return bytes;
}

// Takes whole sectors only: with 512-byte sectors, 1024 bytes are two sectors and 1000 bytes throw
// before anything is copied.
void SimDisk::store(int64_t first, const std::vector<uint8_t>& bytes) {
    const int64_t count = static_cast<int64_t>(bytes.size() / config_.bytesPerSector);
    if (bytes.size() % config_.bytesPerSector != 0 || first < 0 ||
        first + count > config_.sectorCount) {
        throw std::out_of_range("whole sectors on the sim disk only");
    }
    copyIn(first, count, bytes.data());
}

// Builds the whole range in memory and leaves the range check to store.
void SimDisk::fill(int64_t first, int64_t count, uint8_t value) {
    const std::vector<uint8_t> bytes(static_cast<std::size_t>(count) * config_.bytesPerSector,
                                     value);
    store(first, bytes);
}

// Visits only the stored chunks in the range, so the cost follows what was written, not the size
// of the disk.
bool SimDisk::holdsOnly(uint8_t value, int64_t first, int64_t count) const {
    if (first < 0 || count < 0 || first + count > config_.sectorCount) {
        throw std::out_of_range("sectors beyond the sim disk");
    }
    // An empty range has no last sector from which to compute lastChunk.
    if (count == 0) {
        return true;
    }
    const std::size_t sectorBytes = config_.bytesPerSector;
    const int64_t firstChunk = chunkOf(first);
    const int64_t lastChunk = chunkOf(first + count - 1);
    // Tells afterwards whether some chunk in the range is absent. If the range spans chunks 0 and
    // 1 and only chunk 0 is stored, the count is 1 of 2, and the answer then also needs the fill
    // byte to equal `value`.
    int64_t storedInRange = 0;
    for (auto it = chunks_.lower_bound(firstChunk); it != chunks_.end() && it->first <= lastChunk;
         ++it) {
        ++storedInRange;
        const int64_t chunkStart = it->first * chunkSectors_;
        // The first and last chunk may reach outside the range; their sectors there must not
        // count.
        const int64_t from = std::max(first, chunkStart);
        const int64_t to = std::min(first + count, chunkStart + chunkSectors_);
        const uint8_t* data = it->second.data() + (from - chunkStart) * sectorBytes;
        const std::size_t bytes = static_cast<std::size_t>(to - from) * sectorBytes;
        if (std::any_of(data, data + bytes, [value](uint8_t b) { return b != value; })) {
            return false;
        }
    }
    // Chunks never written hold the fill byte.
    return storedInRange == lastChunk - firstChunk + 1 || config_.fillByte == value;
}

// Counts whole chunks, even where a single sector was written.
std::size_t SimDisk::storedBytes() const {
    std::size_t total = 0;
    for (const auto& [index, bytes] : chunks_) {
        total += bytes.size();
    }
    return total;
}
