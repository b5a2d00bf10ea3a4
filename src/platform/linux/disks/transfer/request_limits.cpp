/*
 * Works out how large a request may be from the block queue's sysfs files. Each limit falls back
 * on its own when its file gives no positive number, and anything but a block device gets the
 * fixed file limits.
 */
#include "platform/linux/disks/transfer/request_limits.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/linux/disks/block_device_sysfs.h"
#include "platform/linux/kernel_files.h"

namespace {
// The number in a sysfs file; 0 where there is none.
long long numberIn(const std::string& path) {
    // Text without a leading number converts to 0, so callers need a single test for a positive
    // value.
    const long long value = std::strtoll(kernelFileText(path).c_str(), nullptr, 10);
    return value < 0 ? 0 : value;
}
}  // namespace

RequestLimits requestLimitsIn(const std::string& queue, RequestLimits fallback) {
    RequestLimits limits = fallback;
    if (const long long kib = numberIn(queue + "/max_sectors_kb"); kib > 0) {
        // From KiB to bytes: 1280 becomes 1310720.
        limits.bytes = static_cast<std::size_t>(kib) << 10;
    }
    if (const long long segments = numberIn(queue + "/max_segments"); segments > 0) {
        limits.segments = static_cast<int>(segments);
    }
    return limits;
}

RequestLimits requestLimitsOf(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISBLK(status.st_mode)) {
        return fileRequestLimits;
    }
    return requestLimitsIn(sysfsFolderOf(status.st_rdev) + "/queue", fileRequestLimits);
}
