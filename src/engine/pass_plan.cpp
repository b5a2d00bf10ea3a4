#include "engine/pass_plan.h"

#include "console/number_format.h"
#include "engine/random_draws.h"
#include "flow/program.h"

namespace {
enum class PatternKind { zeros, ones, complement, random };

// The first test that holds wins, so a complement pass always follows a
// random one and the last pass always writes zeros.
PatternKind kindOf(int16_t passNumber, int16_t passCount) {
    if (passNumber == passCount) {
        return PatternKind::zeros;
    }
    if (passNumber == 1) {
        return PatternKind::ones;
    }
    if (passNumber % 2 != 0) {
        return PatternKind::complement;
    }
    return PatternKind::random;
}

inline constexpr int16_t minSeqLength = 1300;
// Random bytes are made in this many at a time in near memory, then copied
// into the far buffer.
inline constexpr uint16_t randomChunkBytes = 256;

void fillRandom(Program& program, FarAddress buffer) {
    uint8_t chunk[randomChunkBytes];
    for (uint16_t offset = 0; offset < blockBytes; offset += randomChunkBytes) {
        for (uint8_t& byte : chunk) {
            byte = randomByte(program.platform.nextRandom());
        }
        program.platform.copyToFar(buffer.plus(offset), chunk, randomChunkBytes);
    }
}

void fillBuffers(Program& program, PatternKind kind) {
    Platform& platform = program.platform;
    for (int16_t b = 0; b < dataBuffers; ++b) {
        const FarAddress buffer = program.bank.buffers[b];
        switch (kind) {
            case PatternKind::zeros:
                platform.fillFar(buffer, 0x00, blockBytes);
                break;
            case PatternKind::ones:
                platform.fillFar(buffer, 0xFF, blockBytes);
                break;
            case PatternKind::complement:
                platform.complementFar(buffer, blockBytes);
                break;
            case PatternKind::random:
                fillRandom(program, buffer);
                break;
        }
    }
}

void renewBlockSequence(Program& program) {
    PassPlan& pass = program.pass;
    pass.seqLength =
        static_cast<int16_t>(minSeqLength + lengthOffset(program.platform.nextRandom()));
    for (int16_t k = 0; k < pass.seqLength; ++k) {
        pass.blockSequence[k] = randomBufferIndex(program.platform.nextRandom());
    }
}
}  // namespace

bool allocatePatternBank(Program& program) {
    Platform& platform = program.platform;
    PatternBank& bank = program.bank;
    for (FarAddress& buffer : bank.buffers) {
        buffer = platform.allocateConventional(blockBytes);
        if (buffer.isNull()) {
            return false;
        }
    }
    bank.diskAddressPacket = platform.allocateConventional(diskAddressPacketBytes);
    bank.driveParameters = platform.allocateConventional(driveParameterBytes);
    bank.identifyData = platform.allocateConventional(identifyBytes);
    return !bank.diskAddressPacket.isNull() && !bank.driveParameters.isNull() &&
           !bank.identifyData.isNull();
}

void preparePass(Program& program) {
    PassPlan& pass = program.pass;
    const int16_t passCount = program.settings.passCount;
    pass.passLabel = trimmedNumberText(pass.passNumber);
    pass.passLabel.append('/').append(trimmedNumberText(passCount));

    const PatternKind kind = kindOf(pass.passNumber, passCount);
    fillBuffers(program, kind);

    switch (kind) {
        case PatternKind::zeros:
            pass.patternName = "00h";
            break;
        case PatternKind::ones:
            pass.patternName = "FFh";
            break;
        case PatternKind::complement:
            pass.patternName = "letztXOR";
            break;
        case PatternKind::random:
            pass.patternName = "rand";
            break;
    }
    if (kind != PatternKind::complement) {
        renewBlockSequence(program);
    }
}
