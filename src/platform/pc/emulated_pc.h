// The parts of a PC that the sim and Linux platforms share: conventional
// memory, the cell screen with its video BIOS, the disk BIOS and the random
// source, behind the ports of the seam (machine_ports.h). The platforms add
// the keyboard, speaker, clock and files.
#pragma once

#include <cstring>
#include <memory>
#include <utility>

#include "platform/disk_control.h"
#include "platform/machine.h"
#include "platform/operator_terminal.h"
#include "platform/pc/bios_disk_service.h"
#include "platform/pc/cell_screen.h"
#include "platform/pc/conventional_memory.h"
#include "platform/pc/random_source.h"
#include "platform/report_file.h"

class EmulatedPc : public Machine, public DiskControl, public OperatorTerminal, public ReportFiles {
  public:
    EmulatedPc() : disks_(memory_) {}
    // Its conventional memory on the host memory given.
    explicit EmulatedPc(std::unique_ptr<HostMemory> memory)
        : memory_(std::move(memory)), disks_(memory_) {}
    EmulatedPc(const EmulatedPc&) = delete;
    EmulatedPc& operator=(const EmulatedPc&) = delete;

    void callBios(uint8_t interrupt, const BiosRegisters& in, BiosRegisters& out) override;
    uint16_t flushDisk(uint8_t driveNumber) override { return disks_.flush(driveNumber); }
    void releaseDisk(uint8_t driveNumber) override { disks_.release(driveNumber); }
    HiddenSectors hiddenSectors(uint8_t driveNumber) override {
        return disks_.hiddenSectors(driveNumber);
    }
    int64_t driveSectorCount(uint8_t driveNumber) override {
        return disks_.sectorCount(driveNumber);
    }

    FarAddress allocateConventional(uint16_t bytes) override { return memory_.allocate(bytes); }
    void copyToFar(FarAddress target, const void* source, uint16_t bytes) override;
    void copyFromFar(void* target, FarAddress source, uint16_t bytes) override;
    void fillFar(FarAddress target, uint8_t value, uint16_t bytes) override;
    void complementFar(FarAddress target, uint16_t bytes) override;
    bool equalFar(FarAddress a, FarAddress b, uint16_t bytes) override;

    // The disk service, where it takes runs.
    BlockRunner* runner() override { return disks_.maxInFlight() > 0 ? &disks_ : nullptr; }

    void putCell(int16_t row, int16_t column, uint8_t character, uint8_t attribute) override {
        screen_.put(row, column, character, attribute);
    }

    // A PC is never asked to end the program from outside.
    bool stopRequested() override { return false; }

    void seedRandom(float seed) override;
    double nextRandom() override { return random_.next(); }

    ConventionalMemory& memory() { return memory_; }
    CellScreen& screen() { return screen_; }
    const CellScreen& screen() const { return screen_; }
    BiosDiskService& diskService() { return disks_; }

  protected:
    ~EmulatedPc() = default;

  private:
    void callVideo(const BiosRegisters& in, BiosRegisters& out);

    ConventionalMemory memory_;
    CellScreen screen_;
    BiosDiskService disks_;
    RandomSource random_;
};
