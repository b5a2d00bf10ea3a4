// A run of blocks: consecutive whole blocks of one disk that go to the
// machine at once, and what became of them.
#pragma once

#include <cstdint>

#include "platform/far_address.h"

// The way a transfer moves the data: from the disk into memory, or from
// memory onto the disk.
enum class TransferDirection : uint8_t { read, write };

// The most whole blocks a sweep hands over at once: those between two
// hand-overs to the progress monitor.
inline constexpr int16_t maxRunBlocks = 300;

// A run of consecutive whole blocks of one disk from `firstSector` on, each
// of `blockSectors` sectors, and the buffer of each block: a write run writes
// block i from `blockBuffers[i]`, a read run compares block i with the bytes
// there.
struct BlockRun {
    TransferDirection direction = TransferDirection::read;
    uint8_t driveNumber = 0;
    int64_t firstSector = 0;
    uint16_t blockSectors = 0;
    int16_t blockCount = 0;  // 1..maxRunBlocks
    FarAddress blockBuffers[maxRunBlocks];
};

// The most runs of one disk that a machine has in flight at once: the one
// completing while the sweep hands over, and the next.
inline constexpr int16_t maxRunsInFlight = 2;

// Some of the blocks of a run, by their index in it.
// REQUIRES: 0 <= block < maxRunBlocks.
class BlockSet {
  public:
    void add(int16_t block) { words_[block / 32] |= uint32_t{1} << (block % 32); }
    bool has(int16_t block) const { return (words_[block / 32] >> (block % 32) & 1) != 0; }
    bool empty() const {
        for (const uint32_t word : words_) {
            if (word != 0) {
                return false;
            }
        }
        return true;
    }

  private:
    uint32_t words_[(maxRunBlocks + 31) / 32] = {};
};

// What became of a run. `moved` false says nothing of its blocks: some part
// of it failed, or the machine did not move it.
struct RunResult {
    bool moved = false;
    // Of a read run that moved: the blocks whose bytes differ from their
    // buffers'.
    BlockSet differing;
};
