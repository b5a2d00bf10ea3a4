// The health a drive tells of itself, asked with query commands only: an
// ATA drive's SMART attributes and thresholds and its own verdict, through
// the pass-through (ATA drives behind the kernel's SCSI layer); an NVMe
// drive's SMART / health information log page. Nothing is changed on the
// drive, no self-test is started.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/disks/identity/ata_pass_through.h"
#include "platform/linux/disks/identity/nvme_admin.h"

// What the drive told; each fact absent where it told none.
struct DriveHealth {
    // "ata-smart" or "nvme-smart-log"; empty: the drive told nothing.
    std::string source;
    std::optional<int64_t> powerOnHours;
    std::optional<int64_t> temperatureCelsius;
    // ATA: attributes 5 (reallocated sectors), 197 (pending) and 198
    // (offline uncorrectable).
    std::optional<int64_t> reallocatedSectors;
    std::optional<int64_t> pendingSectors;
    std::optional<int64_t> uncorrectableSectors;
    // ATA: SMART RETURN STATUS, true unless a threshold is exceeded.
    std::optional<bool> passed;
    // ATA: the attributes whose value is at or below their (non-zero)
    // threshold, by id.
    std::vector<int> failingAttributes;
    // NVMe: media and data integrity errors, the critical warning bits, the
    // share of its endurance used and its spare capacity, in percent.
    std::optional<int64_t> mediaErrors;
    std::optional<int64_t> criticalWarning;
    std::optional<int64_t> percentageUsed;
    std::optional<int64_t> availableSpare;
};

// The health in SMART READ DATA's page, with the thresholds' page where one
// came; nothing where the data is not intact (its checksum).
std::optional<DriveHealth> ataSmartHealth(const AtaPage& data, const AtaPage* thresholds);

// Asks SMART READ DATA, READ THRESHOLDS and RETURN STATUS; an empty source
// when the drive, or the way to it, passes no SMART data.
DriveHealth askAtaHealth(ScsiGeneric& port);

// The health in the SMART / health information log page (log 02h).
DriveHealth nvmeSmartHealth(const NvmeLogPage& page);

// Asks for that page; an empty source when it does not come.
DriveHealth askNvmeHealth(NvmeAdmin& admin);

// The health of a whole-disk block device on the bus `subsystem` (sysfsSubsystem),
// asked as its bus allows: an NVMe namespace through `nvme`, a disk on the
// SCSI bus through `scsi`; any other tells nothing.
DriveHealth driveHealth(const std::string& subsystem, ScsiGeneric& scsi, NvmeAdmin& nvme);
