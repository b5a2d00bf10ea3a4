/*
 * Allocates the pattern buffers one by one, stopping at the first failure, then the three BIOS
 * buffers, which are checked together. After a failure, buffers already obtained stay in the bank.
 */
#include "engine/pattern_bank.h"

bool allocatePatternBank(Machine& machine, PatternBank& bank) {
    for (FarAddress& buffer : bank.buffers) {
        buffer = machine.allocateConventional(blockBytes);
        if (buffer.isNull()) {
            return false;
        }
    }
    bank.diskAddressPacket = machine.allocateConventional(diskAddressPacketBytes);
    bank.driveParameters = machine.allocateConventional(driveParameterBytes);
    bank.identifyData = machine.allocateConventional(identifyBytes);
    return !bank.diskAddressPacket.isNull() && !bank.driveParameters.isNull() &&
           !bank.identifyData.isNull();
}
