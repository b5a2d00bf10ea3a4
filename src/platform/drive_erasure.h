// The port of the drive's own erase, where a machine offers it: the
// offer of each drive, the erase sent, and how far it has come. Only the
// sweeps' erase phase takes it; its words are in platform/sanitize.h.
#pragma once

#include <cstdint>

#include "platform/sanitize.h"

// The machine's side of the drive's own erase, for the hard disks it
// serves (drive numbers 80h upwards). Only a machine that has it offers it;
// each operation is total.
class DriveErasure {
  public:
    // What the drive offered when it was found, with queries alone; none
    // (SanitizeBar::notAsked) for a drive the machine does not ask.
    virtual SanitizeOffer sanitizeOffer(uint8_t driveNumber) = 0;
    // Sends the drive's erase by `method`, and where it stands right after:
    // refused, without a word to the drive, unless the drive offers it.
    virtual SanitizeProgress startSanitize(uint8_t driveNumber, SanitizeMethod method) = 0;
    // Where the drive's erase stands now. May wait a moment first (a
    // quarter of a second), so that a drive at work is not asked without
    // pause.
    virtual SanitizeProgress sanitizeProgress(uint8_t driveNumber) = 0;

  protected:
    ~DriveErasure() = default;
};
