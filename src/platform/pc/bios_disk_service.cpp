#include "platform/pc/bios_disk_service.h"

void BiosDiskService::call(const BiosRegisters& in, BiosRegisters& out) {
    out = in;
    out.ax = makeWord(0x01, 0);
    out.flags |= carryFlag;
}
