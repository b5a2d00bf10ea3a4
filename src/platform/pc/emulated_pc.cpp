/*
 * Routes BIOS interrupts to the screen or the disk service and carries out the far-memory
 * operations directly on the emulated megabyte. Both video calls handled here change only the
 * screen; the registers come back as they went in.
 */
#include "platform/pc/emulated_pc.h"

void EmulatedPc::callBios(uint8_t interrupt, const BiosRegisters& in, BiosRegisters& out) {
    switch (interrupt) {
        case videoInterrupt:
            callVideo(in, out);
            return;
        case diskInterrupt:
            disks_.call(in, out);
            return;
        default:
            // An interrupt without a handler leaves the registers unchanged.
            out = in;
            return;
    }
}

void EmulatedPc::callVideo(const BiosRegisters& in, BiosRegisters& out) {
    out = in;
    if (highByte(in.ax) == video_function::setMode) {
        // Setting a text mode clears the screen; 80x25 is the only one here.
        screen_.reset();
    } else if (in.ax == video_function::setBlinking) {
        screen_.setBlinking(lowByte(in.bx) != 0);
    }
}

void EmulatedPc::copyToFar(FarAddress target, const void* source, uint16_t bytes) {
    // REQUIRES: the range ends within the megabyte. Only the start address is wrapped by at(); the
    // copy then runs straight on in host memory, as in the other far operations.
    std::memcpy(memory_.at(target), source, bytes);
}

void EmulatedPc::copyFromFar(void* target, FarAddress source, uint16_t bytes) {
    std::memcpy(target, memory_.at(source), bytes);
}

void EmulatedPc::fillFar(FarAddress target, uint8_t value, uint16_t bytes) {
    std::memset(memory_.at(target), value, bytes);
}

void EmulatedPc::complementFar(FarAddress target, uint16_t bytes) {
    uint8_t* data = memory_.at(target);
    for (uint16_t i = 0; i < bytes; ++i) {
        data[i] = static_cast<uint8_t>(~data[i]);
    }
}

bool EmulatedPc::equalFar(FarAddress a, FarAddress b, uint16_t bytes) {
    return std::memcmp(memory_.at(a), memory_.at(b), bytes) == 0;
}

void EmulatedPc::seedRandom(float seed) {
    uint32_t bits = 0;
    // Seeds from the float's bit pattern, not its rounded value, so 0.25 and 0.5 give different
    // seeds.
    std::memcpy(&bits, &seed, sizeof bits);
    random_.seed(bits);
}
