// Interrupt 13h of an emulated PC, over a list of disk backends.
//
// Decodes the registers and packets of functions 00h, 02h, 03h, 08h, 25h,
// 41h, 42h, 43h and 48h exactly as a PC BIOS lays them out and carries them
// out on the backends. Drive numbers start at 80h in the order the disks were
// added. Failures come back as a BIOS gives them: carry set, status in AH.
#pragma once

#include <vector>

#include "bios/bios_registers.h"
#include "platform/pc/conventional_memory.h"
#include "platform/pc/disk_backend.h"

class BiosDiskService {
public:
    explicit BiosDiskService(ConventionalMemory& memory) : memory_(memory) {}

    // The backend must outlive the service.
    void addDisk(DiskBackend& disk) { disks_.push_back(&disk); }
    std::size_t diskCount() const { return disks_.size(); }

    void call(const BiosRegisters& in, BiosRegisters& out);

private:
    ConventionalMemory& memory_;
    std::vector<DiskBackend*> disks_;
};
