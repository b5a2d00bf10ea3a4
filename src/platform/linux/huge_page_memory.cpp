#include "platform/linux/huge_page_memory.h"

#include <sys/mman.h>

HugePageMemory::HugePageMemory(std::size_t bytes) {
    const std::size_t rounded = (bytes + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
    // One huge page more than needed, so that an aligned stretch lies in it;
    // the rest is given back at once.
    const std::size_t mapped = rounded + hugePageBytes;
    void* start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) {
        return;
    }
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t aligned = (first + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
    if (aligned > first) {
        munmap(start, aligned - first);
    }
    const std::uintptr_t end = first + mapped;
    if (end > aligned + rounded) {
        munmap(reinterpret_cast<void*>(aligned + rounded), end - aligned - rounded);
    }
    data_ = reinterpret_cast<uint8_t*>(aligned);
    bytes_ = rounded;
    // Only advice: the pages come as the first touch finds them.
    madvise(data_, bytes_, MADV_HUGEPAGE);
}

HugePageMemory::~HugePageMemory() {
    if (data_ != nullptr) {
        munmap(data_, bytes_);
    }
}
