#include "platform/pc/conventional_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "platform/bios_calls.h"

namespace {

bool pageAligned(const uint8_t* p) {
    return reinterpret_cast<std::uintptr_t>(p) % ConventionalMemory::hostAlignment == 0;
}

TEST(ConventionalMemoryTest, StartsZeroedWithPageBoundariesOnTheHostsPageBoundaries) {
    ConventionalMemory memory;
    const uint8_t* base = memory.at(FarAddress{0, 0});
    EXPECT_TRUE(pageAligned(base));
    EXPECT_TRUE(
        std::all_of(base, base + ConventionalMemory::bytes, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(pageAligned(memory.at(FarAddress{0x1234, 0x0CC0})));  // linear 13000h
    EXPECT_FALSE(pageAligned(memory.at(FarAddress{0x1001, 0})));
}

TEST(ConventionalMemoryTest, BlocksAllocatedOneAfterAnotherArePageAlignedOnTheHost) {
    // Disk backends move whole blocks straight from and into them: the eight
    // buffers of the pattern bank, allocated first, are such blocks.
    ConventionalMemory memory;
    for (int i = 0; i < 8; ++i) {
        const FarAddress buffer = memory.allocate(blockBytes);
        EXPECT_TRUE(pageAligned(memory.at(buffer)))
            << std::hex << buffer.segment << ":" << buffer.offset;
    }
}

}  // namespace
