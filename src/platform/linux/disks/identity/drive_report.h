// What a disk of the Linux machine tells of itself: the identity function
// 25h answers with, and the sectors it hides beyond those it offers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/hidden_sectors.h"
#include "platform/linux/disks/disk_argument.h"
#include "platform/linux/disks/disk_refusal.h"
#include "platform/linux/disks/identity/ata_pass_through.h"
#include "platform/pc/disk_backend.h"

struct DriveReport {
    DiskIdentity identity;
    HiddenSectors hidden;
    // The drive's IDENTIFY DEVICE data, where an ATA drive answered.
    std::optional<AtaPage> ataIdentify = {};
};

// For the whole-disk block device of sysfs folder `folder`, `sectors`
// sectors of `sectorBytes` bytes as the kernel has it:
// - a disk on the SCSI bus (SATA disks through libata, disks behind USB
//   bridges, SAS disks) is asked through `port` (askAtaDrive). Where it
//   answers IDENTIFY DEVICE, function 25h answers with its data; the
//   sectors it tells hidden count where its user area is the very disk the
//   kernel has (the same sectors of the same size), since the run erases
//   what the kernel offers;
// - an NVMe namespace has its controller's model, serial number and
//   firmware whole (nvmeIdentity), and hides nothing;
// - every other disk, and one that passes no ATA command (SAS, most USB
//   bridges), has its sysfs identity and hides nothing.
DriveReport blockDeviceReport(const std::string& folder, ScsiGeneric& port, int64_t sectors,
                              uint32_t sectorBytes);

// The texts of the NVMe controller beneath the namespace in `folder`, with
// the drive's own leading blanks (the kernel drops only the padding at the
// end), made printable and cut to their ATA widths.
DiskIdentity nvmeIdentity(const std::string& folder);

// The hidden area a DISK argument asks for (hidden=N, hidden-by=): its
// sectors are taken off the end of the image's `sectors`, and `hidden`
// names them. Refused for a block device (whose hidden area is the drive's
// own word) or when no sector would be left.
std::optional<Refusal> carveHiddenArea(const DiskRequest& request, bool blockDevice,
                                       int64_t& sectors, HiddenSectors& hidden);
