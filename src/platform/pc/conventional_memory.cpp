#include "platform/pc/conventional_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

void ConventionalMemory::FreeAligned::operator()(uint8_t* p) const {
    std::free(p);
}

ConventionalMemory::ConventionalMemory()
    : memory_(static_cast<uint8_t*>(std::aligned_alloc(hostAlignment, bytes))) {
    if (!memory_) {
        throw std::bad_alloc();
    }
    std::memset(memory_.get(), 0, bytes);
}

FarAddress ConventionalMemory::allocate(uint16_t size) {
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
    if (paragraphs < freeParagraphs()) {
        endParagraph_ = nextParagraph_ + paragraphs;
    }
}
