#include "platform/linux/disks/transfer/request_limits.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>

namespace {
// The number in a sysfs file; 0 where there is none.
long long numberIn(const std::string& path) {
    std::ifstream file(path);
    long long value = 0;
    if (!(file >> value) || value < 0) {
        return 0;
    }
    return value;
}
}  // namespace

RequestLimits requestLimitsIn(const std::string& queue, RequestLimits fallback) {
    RequestLimits limits = fallback;
    if (const long long kib = numberIn(queue + "/max_sectors_kb"); kib > 0) {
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
    return requestLimitsIn("/sys/dev/block/" + std::to_string(major(status.st_rdev)) + ":" +
                               std::to_string(minor(status.st_rdev)) + "/queue",
                           fileRequestLimits);
}
