// Why the machine will not have a disk erased now.
#pragma once

#include <cstdint>

enum class DiskVeto : uint8_t {
    // The disk may be erased.
    none,
    // Someone else has taken up the disk since it was listed: opened it,
    // mounted it, bound a loop device to it, ...
    inUse,
    // Its place names other storage than the disk that was listed.
    replaced,
};
