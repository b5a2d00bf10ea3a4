// The real-mode machine as compiled code reaches it: the interrupt thunks,
// the I/O ports, and memory outside the program's own segment through FS
// and GS.
//
// The compiler assumes CS = DS = ES = SS, the program's one segment, and
// never uses FS or GS, so those two are free to point anywhere; ES is never
// changed outside the thunks, which restore it.
#pragma once

#include <cstdint>

#include "platform/bios_registers.h"

extern "C" {
// Raise one interrupt with every register of `in` and return every register
// and the flags in `out` (startup.S).
void biosInterrupt10(const BiosRegisters* in, BiosRegisters* out);
void biosInterrupt13(const BiosRegisters* in, BiosRegisters* out);
void biosInterrupt16(const BiosRegisters* in, BiosRegisters* out);
void dosInterrupt21(const BiosRegisters* in, BiosRegisters* out);
// Critical-error handler that fails the DOS call, and Ctrl+C handler that
// lets the program go on (startup.S).
void failCriticalError();
void ignoreBreak();
}

namespace real_mode {

inline constexpr uint16_t zeroFlag = 0x0040;

// A DOS call: int 21h with the registers of `in`, and what it answered.
inline BiosRegisters dos(BiosRegisters in) {
    BiosRegisters out;
    dosInterrupt21(&in, &out);
    return out;
}

// The program's own segment, which DOS and the BIOS need for buffers in it.
inline uint16_t programSegment() {
    uint16_t segment;
    asm volatile("movw %%ds, %0" : "=r"(segment));
    return segment;
}

// Offset of an object of the program's segment, for DS:DX and the like.
inline uint16_t offsetOf(const void* object) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(object));
}

inline uint8_t readPort(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "d"(port));
    return value;
}

inline void writePort(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "d"(port));
}

// FS and GS point at the segments of far memory. Offsets travel in 32-bit
// registers whose upper half is zero, so every access stays in the segment.
inline void setFs(uint16_t segment) {
    asm volatile("movw %0, %%fs" : : "r"(segment));
}
inline void setGs(uint16_t segment) {
    asm volatile("movw %0, %%gs" : : "r"(segment));
}

inline uint32_t loadFs32(uint32_t offset) {
    uint32_t value;
    asm volatile("movl %%fs:(%1), %0" : "=r"(value) : "r"(offset) : "memory");
    return value;
}
inline uint8_t loadFs8(uint32_t offset) {
    uint8_t value;
    asm volatile("movb %%fs:(%1), %0" : "=q"(value) : "r"(offset) : "memory");
    return value;
}
inline uint32_t loadGs32(uint32_t offset) {
    uint32_t value;
    asm volatile("movl %%gs:(%1), %0" : "=r"(value) : "r"(offset) : "memory");
    return value;
}
inline uint8_t loadGs8(uint32_t offset) {
    uint8_t value;
    asm volatile("movb %%gs:(%1), %0" : "=q"(value) : "r"(offset) : "memory");
    return value;
}
inline void storeGs32(uint32_t offset, uint32_t value) {
    asm volatile("movl %1, %%gs:(%0)" : : "r"(offset), "r"(value) : "memory");
}
inline void storeGs16(uint32_t offset, uint16_t value) {
    asm volatile("movw %1, %%gs:(%0)" : : "r"(offset), "r"(value) : "memory");
}
inline void storeGs8(uint32_t offset, uint8_t value) {
    asm volatile("movb %1, %%gs:(%0)" : : "r"(offset), "q"(value) : "memory");
}

}  // namespace real_mode
