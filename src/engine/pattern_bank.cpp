/*
 * Takes the pattern buffers from conventional memory one by one, giving up at the first that
 * cannot be had, then the three small BIOS buffers, which are checked together at the end.
 */
#include "engine/pattern_bank.h"

bool allocatePatternBank(Platform& platform, PatternBank& bank) {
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
