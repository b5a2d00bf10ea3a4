#include "engine/pass_plan.h"

#include "flow/program.h"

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

void preparePass(Program& program) { (void)program; }
