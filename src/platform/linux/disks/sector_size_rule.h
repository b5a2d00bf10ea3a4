// Which sector sizes a disk may have to be offered.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/linux/disks/disk_argument.h"
#include "platform/linux/disks/disk_refusal.h"

// A power of two from 512 to 16384 bytes: a sweep's block of 16384 bytes
// then holds a whole number of sectors.
bool supportedSectorSize(uint32_t size);

// Why a disk of `sectorSize`-byte sectors cannot be offered as `request`
// asks: a size the sweeps cannot take, a block device whose sectors are not
// the sector= asked for, or a BIOS mode without the extended parameters,
// which addresses 512-byte sectors only. None when it fits.
std::optional<Refusal> sectorSizeRefusal(const DiskRequest& request, bool blockDevice,
                                         uint32_t sectorSize);
