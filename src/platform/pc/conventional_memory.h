// The first megabyte of an emulated PC, addressed by segment:offset.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/far_address.h"

class ConventionalMemory {
  public:
    static constexpr uint32_t bytes = 1u << 20;

    ConventionalMemory();

    // Paragraph-aligned blocks from the free area; null when it is used up.
    // A block never crosses a segment: it starts at offset 0.
    FarAddress allocate(uint16_t size);

    // Direct access for the BIOS service and the far-memory operations.
    uint8_t* at(FarAddress address) { return &memory_[address.linear() % bytes]; }
    const uint8_t* at(FarAddress address) const { return &memory_[address.linear() % bytes]; }

    uint16_t readWord(FarAddress address) const;
    void writeWord(FarAddress address, uint16_t value);

    // Paragraphs still free, for tests that exhaust the memory.
    uint32_t freeParagraphs() const { return endParagraph_ - nextParagraph_; }
    void limitFreeParagraphs(uint32_t paragraphs);

  private:
    std::vector<uint8_t> memory_;
    // The area a DOS program could get: above the low system areas and below
    // the video memory at A000h.
    uint32_t nextParagraph_ = 0x1000;
    uint32_t endParagraph_ = 0xA000;
};
