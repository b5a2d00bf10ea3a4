// The largest request a block device takes whole, as its queue in sysfs
// tells: larger ones the block layer splits, at a cost for every piece.
#pragma once

#include <cstddef>
#include <string>

struct RequestLimits {
    // The bytes of one request (max_sectors_kb).
    std::size_t bytes = 0;
    // Its memory segments (max_segments): each block of a write run from a
    // buffer of its own is one.
    int segments = 0;
};

// What a disk image file's requests are kept to: the file system cuts them
// as it likes, and the device beneath takes these whole as a rule.
inline constexpr RequestLimits fileRequestLimits{std::size_t{1} << 20, 128};

// The limits in the block queue folder `queue` (/sys/dev/block/M:N/queue);
// `fallback` where it tells none.
RequestLimits requestLimitsIn(const std::string& queue, RequestLimits fallback);
// Of the block device open at `fd`; fileRequestLimits for anything else.
RequestLimits requestLimitsOf(int fd);
