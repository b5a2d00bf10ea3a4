#include "platform/pc/conventional_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "engine/pass_plan.h"
#include "flow/program.h"
#include "platform/sim/sim_platform.h"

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

TEST(ConventionalMemoryTest, ThePatternBuffersArePageAlignedOnTheHost) {
    // Disk backends move whole blocks straight from and into them.
    SimPlatform sim;
    Program program(sim);
    ASSERT_TRUE(allocatePatternBank(sim, program.bank));
    for (const FarAddress& buffer : program.bank.buffers) {
        EXPECT_TRUE(pageAligned(sim.memory().at(buffer)))
            << std::hex << buffer.segment << ":" << buffer.offset;
    }
}

}  // namespace
