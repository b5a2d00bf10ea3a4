/*
 * Checks how a pass is set up: which pattern it gets, what lands in the bank's buffers, and which
 * block sequence is drawn. The plain tests pin the functions that turn a draw from 0 up to 1 into
 * a byte, a buffer index or a length offset. The fixture tests run preparePass on a simulated
 * platform and read the results from its memory. Passes share one bank, one plan and one stream of
 * draws, so the order in which a test prepares them matters.
 */
#include "engine/pass_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/pattern_bank.h"
#include "engine/random_draws.h"
#include "platform/sim/sim_platform.h"

namespace {

constexpr uint64_t testSeed = 20240305;

struct PassPlanFixture : ::testing::Test {
    SimPlatform sim;
    PatternBank bank;
    PassPlan pass;

    void SetUp() override {
        // Seeding comes first, and the replay test relies on nothing being drawn between here and
        // the first pass.
        sim.fixSeed(testSeed);
        ASSERT_TRUE(allocatePatternBank(sim, bank));
    }

    const uint8_t* buffer(int16_t b) { return sim.memory().at(bank.buffers[b]); }

    void prepare(int16_t passNumber, int16_t passCount) {
        preparePass(sim, bank, passNumber, passCount, pass);
    }

    // Returns a copy of the entries in use, so a test can hold it across the next prepare, which
    // works on the same plan.
    std::vector<int16_t> sequence() const {
        return {pass.blockSequence, pass.blockSequence + pass.seqLength};
    }

    void expectSequenceInRange() {
        EXPECT_GE(pass.seqLength, 1300);
        EXPECT_LE(pass.seqLength, 1500);
        for (int16_t entry : sequence()) {
            ASSERT_GE(entry, 0);
            ASSERT_LE(entry, 6);
        }
    }
};

constexpr auto onesPass = Pattern::ones;
constexpr auto randomPass = Pattern::random;
constexpr auto complementPass = Pattern::complement;
constexpr auto zerosPass = Pattern::zeros;

TEST(RandomDraws, DeriveBytesIndexesAndLengthOffsets) {
    EXPECT_EQ(randomByte(0.0), 0);
    EXPECT_EQ(randomByte(0.99999999), 255);
    EXPECT_EQ(randomByte(0.5), 128);
    EXPECT_EQ(randomBufferIndex(0.0), 0);
    EXPECT_EQ(randomBufferIndex(0.99999999), 6);
    // Times 7 this is just below 3, so it must truncate to 2; rounding would give 3.
    EXPECT_EQ(randomBufferIndex(3.0 / 7.0 - 1e-12), 2);
    EXPECT_EQ(lengthOffset(0.0), 0);
    // 200 r is 199.999998 and rounds up, so 200 itself can occur and lengths run from 1300 to 1500
    // inclusive.
    EXPECT_EQ(lengthOffset(0.99999999), 200);
}

TEST(RandomDraws, HalfwayLengthOffsetsGoToTheEvenInteger) {
    // 200 r is exactly halfway for these draws.
    const std::vector<std::pair<double, int16_t>> cases = {
        {1.0 / 400, 0}, {3.0 / 400, 2}, {5.0 / 400, 2}, {9.0 / 400, 4}, {399.0 / 400, 200},
        {0.0049, 1},    {0.0051, 1},    {0.0124, 2},    {0.0126, 3},
    };
    // Rounding halves up would turn 0.5 into 1 and 2.5 into 3, where 0 and 2 are expected. Off the
    // halfway points the nearest integer wins: 0.0124 gives 2.48 and so 2, 0.0126 gives 2.52 and
    // so 3.
    for (const auto& [r, expected] : cases) {
        EXPECT_EQ(lengthOffset(r), expected) << r;
    }
}

TEST_F(PassPlanFixture, KindsFollowThePassNumbers) {
    struct Case {
        int16_t passCount;
        std::vector<Pattern> patterns;
    };
    const std::vector<Case> cases = {
        {1, {zerosPass}},
        {2, {onesPass, zerosPass}},
        {3, {onesPass, randomPass, zerosPass}},
        {4, {onesPass, randomPass, complementPass, zerosPass}},
        {6, {onesPass, randomPass, complementPass, randomPass, complementPass, zerosPass}},
    };
    for (const Case& c : cases) {
        for (int16_t n = 1; n <= c.passCount; ++n) {
            prepare(n, c.passCount);
            EXPECT_EQ(pass.pattern, c.patterns[n - 1]) << n << " of " << c.passCount;
            EXPECT_EQ(pass.passNumber, n);
            EXPECT_EQ(pass.passCount, c.passCount);
        }
    }
}

TEST_F(PassPlanFixture, HundredPassesAlternateRandomAndComplement) {
    for (int16_t n = 1; n <= 100; ++n) {
        prepare(n, 100);
        // The last pass must be tested before parity, since 100 is even and would otherwise count
        // as random.
        const Pattern expected = n == 1       ? onesPass
                                 : n == 100   ? zerosPass
                                 : n % 2 == 0 ? randomPass
                                              : complementPass;
        ASSERT_EQ(pass.pattern, expected) << n;
    }
    EXPECT_EQ(pass.passNumber, 100);
    EXPECT_EQ(pass.passCount, 100);
}

TEST_F(PassPlanFixture, OnesAndZerosFillTheDataBuffersAndLeaveTheReadBackBuffer) {
    uint8_t* readBack = sim.memory().at(bank.buffers[readBackBuffer]);
    // The marker differs from both 0xFF and 0x00, so a fill of either pass that reached this
    // buffer would show.
    std::memset(readBack, 0x5A, blockBytes);
    for (const auto& [passNumber, value] : {std::pair{1, 0xFF}, std::pair{2, 0x00}}) {
        prepare(static_cast<int16_t>(passNumber), 2);
        for (int16_t b = 0; b < dataBuffers; ++b) {
            const std::vector<uint8_t> expected(blockBytes, static_cast<uint8_t>(value));
            ASSERT_EQ(std::vector<uint8_t>(buffer(b), buffer(b) + blockBytes), expected) << b;
        }
        expectSequenceInRange();
    }
    EXPECT_EQ(std::vector<uint8_t>(readBack, readBack + blockBytes),
              std::vector<uint8_t>(blockBytes, 0x5A));
}

TEST_F(PassPlanFixture, ARandomPassDrawsBytesInBufferOrderThenTheSequence) {
    prepare(1, 4);
    // A second source with the same seed replays the draws the pass makes.
    SimPlatform replay;
    replay.fixSeed(testSeed);
    // Pass 1 drew only its sequence: the length, then one draw per entry.
    const int16_t firstLength = static_cast<int16_t>(1300 + lengthOffset(replay.nextRandom()));
    ASSERT_EQ(pass.seqLength, firstLength);
    for (int16_t k = 0; k < firstLength; ++k) {
        ASSERT_EQ(pass.blockSequence[k], randomBufferIndex(replay.nextRandom())) << k;
    }

    // The replay source is not seeded again: pass 2 must go on exactly where pass 1 stopped, and
    // one draw more or less would shift every later comparison.
    prepare(2, 4);
    for (int16_t b = 0; b < dataBuffers; ++b) {
        for (uint16_t i = 0; i < blockBytes; ++i) {
            ASSERT_EQ(buffer(b)[i], randomByte(replay.nextRandom()))
                << "buffer " << b << " byte " << i;
        }
    }
    const int16_t length = static_cast<int16_t>(1300 + lengthOffset(replay.nextRandom()));
    ASSERT_EQ(pass.seqLength, length);
    for (int16_t k = 0; k < length; ++k) {
        ASSERT_EQ(pass.blockSequence[k], randomBufferIndex(replay.nextRandom())) << k;
    }
    expectSequenceInRange();
}

TEST_F(PassPlanFixture, AComplementPassKeepsTheSequenceAndInvertsEveryByte) {
    prepare(1, 4);
    prepare(2, 4);
    std::vector<std::vector<uint8_t>> before;
    for (int16_t b = 0; b < dataBuffers; ++b) {
        // The bytes are copied because the next pass inverts the buffers in place.
        before.emplace_back(buffer(b), buffer(b) + blockBytes);
    }
    const std::vector<int16_t> sequenceBefore = sequence();

    prepare(3, 4);
    EXPECT_EQ(sequence(), sequenceBefore);
    for (int16_t b = 0; b < dataBuffers; ++b) {
        for (uint16_t i = 0; i < blockBytes; ++i) {
            // The inversion widens to int, so the cast cuts it back to a byte: 0x0F becomes 0xF0.
            ASSERT_EQ(buffer(b)[i], static_cast<uint8_t>(~before[b][i])) << b << ":" << i;
        }
    }
}

TEST_F(PassPlanFixture, RenewedSequencesStayWithinTheirRanges) {
    // Each extreme starts at the opposite end of the range, so the first run already replaces it
    // or equals it.
    int16_t shortest = 1500;
    int16_t longest = 1300;
    bool allBuffersUsed[dataBuffers] = {};
    for (int run = 0; run < 300; ++run) {
        prepare(1, 2);
        expectSequenceInRange();
        shortest = std::min(shortest, pass.seqLength);
        longest = std::max(longest, pass.seqLength);
        for (int16_t entry : sequence()) {
            allBuffersUsed[entry] = true;
        }
    }
    // Staying in range is not enough: the lengths must also spread to within 50 of both ends. The
    // fixed seed makes the outcome repeatable.
    EXPECT_LT(shortest, 1350);
    EXPECT_GT(longest, 1450);
    for (bool used : allBuffersUsed) {
        EXPECT_TRUE(used);
    }
}

}  // namespace
