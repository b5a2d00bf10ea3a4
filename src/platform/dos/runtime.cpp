// The little runtime a freestanding 16-bit program needs from its own
// sources: the memory functions the compiler calls for copies and
// clearings, the 64-bit division helpers (there is no usable 32-bit libgcc
// for real mode), and the hooks that C++ objects may reference.
#include <cstddef>
#include <cstdint>

#include "platform/bios_calls.h"
#include "platform/dos/long_division.h"

extern "C" {

void* memcpy(void* target, const void* source, std::size_t bytes) {
    auto* to = static_cast<unsigned char*>(target);
    const auto* from = static_cast<const unsigned char*>(source);
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(bytes) : : "memory");
    return target;
}

void* memmove(void* target, const void* source, std::size_t bytes) {
    auto* to = static_cast<unsigned char*>(target);
    const auto* from = static_cast<const unsigned char*>(source);
    if (to <= from || to >= from + bytes) {
        return memcpy(target, source, bytes);
    }
    // Overlapping with the target above the source: copy from the end.
    while (bytes > 0) {
        --bytes;
        to[bytes] = from[bytes];
    }
    return target;
}

void* memset(void* target, int value, std::size_t bytes) {
    auto* to = static_cast<unsigned char*>(target);
    asm volatile("rep stosb" : "+D"(to), "+c"(bytes) : "a"(value) : "memory");
    return target;
}

int memcmp(const void* a, const void* b, std::size_t bytes) {
    const auto* left = static_cast<const unsigned char*>(a);
    const auto* right = static_cast<const unsigned char*>(b);
    for (std::size_t i = 0; i < bytes; ++i) {
        if (left[i] != right[i]) {
            return left[i] < right[i] ? -1 : 1;
        }
    }
    return 0;
}

// The compiler's 64-bit division helpers.
uint64_t __udivmoddi4(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
    uint64_t rest = 0;
    const uint64_t quotient = divideUnsigned(dividend, divisor, rest);
    if (remainder != nullptr) {
        *remainder = rest;
    }
    return quotient;
}

uint64_t __udivdi3(uint64_t dividend, uint64_t divisor) {
    uint64_t rest = 0;
    return divideUnsigned(dividend, divisor, rest);
}

uint64_t __umoddi3(uint64_t dividend, uint64_t divisor) {
    uint64_t rest = 0;
    divideUnsigned(dividend, divisor, rest);
    return rest;
}

int64_t __divmoddi4(int64_t dividend, int64_t divisor, int64_t* remainder) {
    int64_t rest = 0;
    const int64_t quotient = divideSigned(dividend, divisor, rest);
    if (remainder != nullptr) {
        *remainder = rest;
    }
    return quotient;
}

int64_t __divdi3(int64_t dividend, int64_t divisor) {
    int64_t rest = 0;
    return divideSigned(dividend, divisor, rest);
}

int64_t __moddi3(int64_t dividend, int64_t divisor) {
    int64_t rest = 0;
    divideSigned(dividend, divisor, rest);
    return rest;
}

// Global objects live until the program ends: their destructors never run.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) {
    return 0;
}

// A pure virtual function can only be reached through a broken object: the
// program ends at once with exit status 255.
[[noreturn]] void __cxa_pure_virtual() {
    asm volatile("int %0" : : "i"(dosInterrupt), "a"(makeWord(dos_function::exit, 0xFF)));
    __builtin_unreachable();
}
}
