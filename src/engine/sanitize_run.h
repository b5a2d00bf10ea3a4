// The drive's own erase of each chosen disk, before the passes: which
// method, the command sent, and the drive followed until it has ended. The
// passes that follow are swept and verified as always, so that the last
// verify sweep proves what each disk holds at the end.
#pragma once

#include <cstdint>

#include "disks/disk_table.h"
#include "platform/disk_control.h"
#include "platform/drive_erasure.h"
#include "platform/machine.h"

// What the operator asked of the drives' own erase.
enum class SanitizeRequest : uint8_t {
    none,
    // Block erase where the drive has it, else crypto erase, else its own
    // overwrite.
    best,
    blockErase,
    cryptoErase,
    overwrite,
};

// The method the request takes on a drive with `offer`; false when it
// offers none of the kind (`method` then unchanged).
bool sanitizeMethodFor(const SanitizeOffer& offer, SanitizeRequest request, SanitizeMethod& method);

// A disk's own erase at work, as the operator is told of it.
struct SanitizeStep {
    int16_t d = 0;
    uint16_t driveNumber = 0;
    SanitizeCommand command = SanitizeCommand::none;
    SanitizeMethod method = SanitizeMethod::blockErase;
    // An erase that power-on had resumed: the program only waits for it.
    bool resumed = false;
};

// The operator of the erases: told of each, and of its progress, and asked
// whether the run goes on once the erase has ended.
class SanitizeOperator {
  public:
    virtual void showSanitize(const SanitizeStep& step) = 0;
    // Shows the drive's progress; false once the operator wants the run
    // stopped after this erase (which no one can stop).
    virtual bool sanitizeHandOver(const SanitizeStep& step, const SanitizeProgress& progress) = 0;

  protected:
    ~SanitizeOperator() = default;
};

// Runs the drive's own erase on each chosen disk that takes part, one after
// another in table order, and records in each disk's record what became of
// it (DiskSanitize): a drive that offers no erase of the kind is not erased
// by it; one whose erase failed takes no part in the sweeps. Right before
// its erase, the machine is asked once more whether the disk may be erased
// (eraseVeto, as before a first write): a disk it vetoes then is never
// touched, its record keeps why, and it is released. An erase that power-on
// had resumed is waited for, not sent again. True when the operator, or the
// machine, asked for the run to stop: it stops once the erase at work has
// ended, before any other erase or pass.
bool sanitizeChosenDisks(Machine& machine, DiskControl& disks, DriveErasure& drives,
                         SanitizeOperator& shown, DiskTable& table, SanitizeRequest request);
