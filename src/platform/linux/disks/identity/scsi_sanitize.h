// The SCSI commands of a disk's own erase, through the SG_IO ioctl: a disk
// on the SCSI bus that is no ATA drive (SAS, virtio-scsi).
//
// Only these commands are known here, so only they can be sent: the
// queries REPORT SUPPORTED OPERATION CODES (for SANITIZE's service actions)
// and REQUEST SENSE, and SANITIZE itself with IMMED, which returns at once
// and leaves the erase to go on in the disk.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/linux/disks/identity/ata_pass_through.h"
#include "platform/sanitize.h"

inline constexpr uint8_t scsiSanitizeOpcode = 0x48;

// SANITIZE's service action of the method.
uint8_t sanitizeServiceAction(SanitizeMethod method);

// Whether the disk supports SANITIZE with the method's service action, as
// REPORT SUPPORTED OPERATION CODES tells; nothing when it cannot tell (it
// refuses that command).
std::optional<bool> scsiSanitizeSupported(ScsiGeneric& port, SanitizeMethod method);

// SANITIZE with IMMED, AUSE off (a failed erase leaves the disk refusing its
// data until one succeeds); an overwrite is one pass of zeros. Whether the
// disk took it.
bool startScsiSanitize(ScsiGeneric& port, SanitizeMethod method);

// Where the disk's erase stands, as REQUEST SENSE tells: NOT READY with
// "sanitize in progress" and its progress indication while it runs, a
// "sanitize command failed" after a failure, and nothing to tell once it
// succeeded. Fixed and descriptor format alike.
SanitizeProgress scsiSanitizeProgress(ScsiGeneric& port);

// The same from the sense data of REQUEST SENSE.
SanitizeProgress sanitizeProgressFromSense(const uint8_t* sense, std::size_t length);
