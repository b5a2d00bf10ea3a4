// Which data each pass writes: the pattern buffers of the pass and the order
// in which its blocks take them.
#pragma once

#include <cstdint>

#include "engine/pattern_bank.h"
#include "platform/machine.h"

inline constexpr int16_t maxSeqLength = 1500;

// What a pass writes: all ones (the first pass), random bytes, the bitwise
// complement of the random pass before it, or zeros (the last pass).
enum class Pattern : uint8_t { ones, random, complement, zeros };

// The pattern of pass `passNumber` of `passCount`. The first test that
// holds wins, so a complement pass always follows a random one and the last
// pass always writes zeros.
constexpr Pattern patternOf(int16_t passNumber, int16_t passCount) {
    if (passNumber == passCount) {
        return Pattern::zeros;
    }
    if (passNumber == 1) {
        return Pattern::ones;
    }
    if (passNumber % 2 != 0) {
        return Pattern::complement;
    }
    return Pattern::random;
}

// The pass in progress: pass `passNumber` of `passCount`. Block k of every
// sweep of the pass takes its data from buffer blockSequence[k % seqLength].
struct PassPlan {
    int16_t blockSequence[maxSeqLength] = {};
    int16_t seqLength = 0;
    int16_t passNumber = 0;
    int16_t passCount = 0;
    Pattern pattern = Pattern::zeros;
};

// Prepares pass `passNumber` of `passCount` in `pass`: its pattern, buffers
// 0..6 of the bank and, unless it is a complement pass, a new block sequence.
// A complement pass complements what the buffers hold, so it must follow the
// pass before it on the same bank.
void preparePass(Machine& machine, const PatternBank& bank, int16_t passNumber, int16_t passCount,
                 PassPlan& pass);
