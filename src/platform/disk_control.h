// The hard disks beyond the BIOS call: what the machine does with a disk
// that no int 13h function says (its writes on stable storage, its release,
// its veto of an erase, what it hides and how many sectors it counts
// itself), and the runner that moves a sweep's runs of blocks.
//
// Disks are named by their BIOS drive number, 80h upwards.
#pragma once

#include <cstdint>

#include "platform/disk_veto.h"
#include "platform/hidden_sectors.h"

class BlockRunner;

class DiskControl {
  public:
    // Puts every write so far to the hard disk `driveNumber` on stable
    // storage. Returns the AX a BIOS call would: 0 on success, the status
    // byte in the high byte on failure.
    virtual uint16_t flushDisk(uint8_t driveNumber) = 0;
    // The disk `driveNumber` takes no part in the run: the machine gives up
    // its claim on it, and every later BIOS call for it fails without
    // touching it.
    virtual void releaseDisk(uint8_t driveNumber) = 0;
    // Whether the disk `driveNumber` may be erased now, and if not, why.
    // Asked for each chosen disk once the operator has confirmed the erase,
    // before anything touches a disk (a veto then: the run does not start),
    // and again right before the disk's own first write (a veto then: the
    // disk is not written at all, and the run goes on with the others).
    virtual DiskVeto eraseVeto(uint8_t driveNumber) = 0;
    // The sectors the hard disk `driveNumber` hides beyond those the BIOS
    // reports for it (none for a drive the machine cannot ask, or that does
    // not exist). Nothing is changed on the drive: the area stays hidden.
    virtual HiddenSectors hiddenSectors(uint8_t driveNumber) = 0;
    // The sectors of the hard disk `driveNumber` as the drive itself counts
    // them, those it hides left out, in the BIOS's sector numbering; an old
    // BIOS may tell of fewer (the whole cylinders of its geometry). 0 for a
    // drive the machine cannot ask, or that does not exist.
    virtual int64_t driveSectorCount(uint8_t driveNumber) = 0;

    // The machine's runner of the sweeps' runs of blocks (block_runner.h),
    // which moves many blocks faster together than one by one; null where
    // it has none: the sweeps then move every block through the BIOS call,
    // and show and do exactly the same.
    virtual BlockRunner* runner() = 0;

  protected:
    ~DiskControl() = default;
};
