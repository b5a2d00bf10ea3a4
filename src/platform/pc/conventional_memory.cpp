/*
 * Backs the emulated megabyte with one zeroed host block and hands out its free area from the
 * bottom up. Allocation only moves nextParagraph_ forward, so blocks are never given back.
 */
#include "platform/pc/conventional_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

class HeapMemory final : public HostMemory {
  public:
    HeapMemory()
        : data_(static_cast<uint8_t*>(
              std::aligned_alloc(ConventionalMemory::hostAlignment, ConventionalMemory::bytes))) {}
    ~HeapMemory() override { std::free(data_); }
    HeapMemory(const HeapMemory&) = delete;
    HeapMemory& operator=(const HeapMemory&) = delete;
    uint8_t* data() override { return data_; }

  private:
    uint8_t* data_;
};

}  // namespace

ConventionalMemory::ConventionalMemory() : ConventionalMemory(std::make_unique<HeapMemory>()) {}

ConventionalMemory::ConventionalMemory(std::unique_ptr<HostMemory> host)
    : host_(std::move(host)), memory_(host_ ? host_->data() : nullptr) {
    // A failed aligned_alloc shows up only here, as null, and must be caught before the memset.
    if (memory_ == nullptr) {
        throw std::bad_alloc();
    }
    std::memset(memory_, 0, bytes);
}

FarAddress ConventionalMemory::allocate(uint16_t size) {
    // Rounds up in 32 bits: 65535 + 15 would overflow 16 bits, but here gives 4096 paragraphs.
    // Size 0 takes none, so the next block starts at the same address.
    const uint32_t paragraphs = (static_cast<uint32_t>(size) + 15) / 16;
    if (paragraphs > freeParagraphs()) {
        return FarAddress{};
    }
    const FarAddress block{static_cast<uint16_t>(nextParagraph_), 0};
    nextParagraph_ += paragraphs;
    return block;
}

uint16_t ConventionalMemory::readWord(FarAddress address) const {
    return static_cast<uint16_t>(*at(address) | (*at(address.plus(1)) << 8));
}

void ConventionalMemory::writeWord(FarAddress address, uint16_t value) {
    *at(address) = static_cast<uint8_t>(value & 0xFF);
    *at(address.plus(1)) = static_cast<uint8_t>(value >> 8);
}

void ConventionalMemory::limitFreeParagraphs(uint32_t paragraphs) {
    // The limit can only shrink the area; a larger figure is ignored.
    if (paragraphs < freeParagraphs()) {
        endParagraph_ = nextParagraph_ + paragraphs;
    }
}
