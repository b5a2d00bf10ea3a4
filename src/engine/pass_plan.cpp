/*
 * Fills the seven data buffers with a pass's pattern and draws the order in which the blocks take
 * them. Both live on between calls, in the bank and the plan, because a complement pass builds on
 * what the random pass before it left there.
 */
#include "engine/pass_plan.h"

#include "engine/random_draws.h"

namespace {
inline constexpr int16_t minSeqLength = 1300;
// Random bytes are made in this many at a time in near memory, then copied
// into the far buffer.
inline constexpr uint16_t randomChunkBytes = 256;

void fillRandom(Machine& machine, FarAddress buffer) {
    uint8_t chunk[randomChunkBytes];
    // Whole chunks are copied, so blockBytes must be a multiple of 256.
    for (uint16_t offset = 0; offset < blockBytes; offset += randomChunkBytes) {
        for (uint8_t& byte : chunk) {
            byte = randomByte(machine.nextRandom());
        }
        machine.copyToFar(buffer.plus(offset), chunk, randomChunkBytes);
    }
}

void fillBuffers(Machine& machine, const PatternBank& bank, Pattern pattern) {
    for (int16_t b = 0; b < dataBuffers; ++b) {
        const FarAddress buffer = bank.buffers[b];
        switch (pattern) {
            case Pattern::zeros:
                machine.fillFar(buffer, 0x00, blockBytes);
                break;
            case Pattern::ones:
                machine.fillFar(buffer, 0xFF, blockBytes);
                break;
            case Pattern::complement:
                machine.complementFar(buffer, blockBytes);
                break;
            case Pattern::random:
                fillRandom(machine, buffer);
                break;
        }
    }
}

void renewBlockSequence(Machine& machine, PassPlan& pass) {
    // 1300 + 0..200 gives at most 1500, the size of blockSequence; a draw of 0.5 gives 1400.
    pass.seqLength = static_cast<int16_t>(minSeqLength + lengthOffset(machine.nextRandom()));
    for (int16_t k = 0; k < pass.seqLength; ++k) {
        pass.blockSequence[k] = randomBufferIndex(machine.nextRandom());
    }
}
}  // namespace

void preparePass(Machine& machine, const PatternBank& bank, int16_t passNumber, int16_t passCount,
                 PassPlan& pass) {
    pass.passNumber = passNumber;
    pass.passCount = passCount;
    pass.pattern = patternOf(passNumber, passCount);
    fillBuffers(machine, bank, pass.pattern);
    // A complement pass keeps the random pass's sequence, so block k takes the same buffer again
    // and gets the exact complement of its earlier data.
    if (pass.pattern != Pattern::complement) {
        renewBlockSequence(machine, pass);
    }
}
