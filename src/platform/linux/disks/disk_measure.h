// The size and sector size of an open disk.
#pragma once

#include <cstdint>
#include <variant>

#include "platform/linux/disks/disk_refusal.h"

struct DiskExtent {
    uint64_t bytes = 0;
    uint32_t sectorSize = 0;
};

// A block device's size and logical sector size, as the kernel gives them;
// refused when the kernel marks it read-only or cannot tell its size.
std::variant<DiskExtent, Refusal> measureBlockDevice(int fd);

// An image file's size in sectors of `sectorSize` bytes; refused when it
// is smaller than one sector, or when its last sector would be partial
// (those bytes could be neither addressed nor erased).
std::variant<DiskExtent, Refusal> measureImageFile(int fd, uint16_t sectorSize);
