// Memory on huge pages where the kernel grants them, so that a transfer of
// a megabyte from it is a few physically contiguous segments instead of
// hundreds of 4 KiB pages: an anonymous mapping aligned to a huge page and
// advised for transparent huge pages. Where the kernel keeps to ordinary
// pages (transparent huge pages switched off, no huge page free), the same
// memory comes on those. Starts zeroed; unmapped with the object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/conventional_memory.h"

class HugePageMemory final : public HostMemory {
  public:
    static constexpr std::size_t hugePageBytes = std::size_t{2} << 20;

    // `bytes` rounded up to whole huge pages; data() is null when not even
    // ordinary pages could be had.
    explicit HugePageMemory(std::size_t bytes);
    ~HugePageMemory() override;
    HugePageMemory(const HugePageMemory&) = delete;
    HugePageMemory& operator=(const HugePageMemory&) = delete;

    uint8_t* data() override { return data_; }
    std::size_t bytes() const { return bytes_; }

  private:
    uint8_t* data_ = nullptr;
    std::size_t bytes_ = 0;
};
