// The machine as the program's core reaches it: the PC BIOS by register
// records, conventional memory by far address, the clock and calendar, the
// random source, and whether the program was asked to end.
//
// Every operation is total: a BIOS failure comes back in the output
// registers, no room for memory as a null far address.
#pragma once

#include <cstdint>

#include "base/calendar.h"
#include "platform/bios_registers.h"
#include "platform/far_address.h"

class Machine {
  public:
    // Raises the interrupt with the registers of `in` (ds and es as segment
    // registers) and copies all registers and the flags into `out`.
    virtual void callBios(uint8_t interrupt, const BiosRegisters& in, BiosRegisters& out) = 0;

    // Conventional memory. `allocateConventional` returns memory that stays
    // valid until the program ends, or a null address when there is no room.
    // Blocks never cross a segment boundary and are at most 65520 bytes.
    virtual FarAddress allocateConventional(uint16_t bytes) = 0;
    virtual void copyToFar(FarAddress target, const void* source, uint16_t bytes) = 0;
    virtual void copyFromFar(void* target, FarAddress source, uint16_t bytes) = 0;
    virtual void fillFar(FarAddress target, uint8_t value, uint16_t bytes) = 0;
    // Replaces every byte by its bitwise complement, in place.
    virtual void complementFar(FarAddress target, uint16_t bytes) = 0;
    // True when the two ranges hold the same bytes.
    virtual bool equalFar(FarAddress a, FarAddress b, uint16_t bytes) = 0;

    // True once the machine was asked to end the program (on Linux by
    // SIGTERM, SIGHUP, SIGINT or SIGQUIT); it stays true from then on.
    virtual bool stopRequested() = 0;

    virtual TimeOfDay readTimeOfDay() = 0;
    virtual CalendarDate readDate() = 0;
    // Seconds since midnight in steps of 1/100 s, for timing the run. Wraps
    // at midnight like the PC clock, but a step of the local time (daylight
    // saving, a clock correction) never moves it.
    virtual float readClockSeconds() = 0;

    // The random source: uniform values r with 0 <= r < 1, never 1.
    virtual void seedRandom(float seed) = 0;
    virtual double nextRandom() = 0;

  protected:
    ~Machine() = default;
};
