// The first megabyte of an emulated PC, addressed by segment:offset.
//
// The memory starts zeroed and on a page boundary, so every block that starts
// on a page boundary of the emulated PC (a linear address that is a multiple
// of 4096, such as the 16 KiB buffers from the start of the free area) is page
// aligned on the host too: disk backends can then move data into and out of it
// directly, as direct I/O requires. Where the host memory comes from is the
// machine's choice (a Linux machine puts it on huge pages); what the emulated
// PC does with it is the same either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/far_address.h"

// The host memory an emulated PC's megabyte lies in.
class HostMemory {
  public:
    virtual ~HostMemory() = default;
    // At least ConventionalMemory::bytes, starting on a boundary of
    // ConventionalMemory::hostAlignment, valid while the object lives; null
    // when the host had none.
    virtual uint8_t* data() = 0;
};

class ConventionalMemory {
  public:
    static constexpr uint32_t bytes = 1u << 20;
    static constexpr std::size_t hostAlignment = 4096;

    // On memory from the host's heap.
    ConventionalMemory();
    // On the host memory given. Throws std::bad_alloc when it has none.
    explicit ConventionalMemory(std::unique_ptr<HostMemory> host);

    // Paragraph-aligned blocks from the free area; null when it is used up.
    // A block never crosses a segment: it starts at offset 0.
    FarAddress allocate(uint16_t size);

    // Direct access for the BIOS service and the far-memory operations.
    uint8_t* at(FarAddress address) { return memory_ + address.linear() % bytes; }
    const uint8_t* at(FarAddress address) const { return memory_ + address.linear() % bytes; }

    uint16_t readWord(FarAddress address) const;
    void writeWord(FarAddress address, uint16_t value);

    // Paragraphs still free, for tests that exhaust the memory.
    uint32_t freeParagraphs() const { return endParagraph_ - nextParagraph_; }
    void limitFreeParagraphs(uint32_t paragraphs);

  private:
    std::unique_ptr<HostMemory> host_;
    uint8_t* memory_;
    // The area a DOS program could get: above the low system areas and below
    // the video memory at A000h.
    uint32_t nextParagraph_ = 0x1000;
    uint32_t endParagraph_ = 0xA000;
};
