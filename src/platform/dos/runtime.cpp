// The little runtime a freestanding 16-bit program needs from its own
// sources: the memory functions the compiler calls for copies and
// clearings, the 64-bit division helpers (there is no usable 32-bit libgcc
// for real mode), and the hooks that C++ objects may reference.
#include <cstddef>
#include <cstdint>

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

// Unsigned 64-bit division. A divisor of 32 bits takes two hardware
// divisions (the second cannot overflow, as its high half is the remainder
// of the first); a wider one the bitwise long division, at most 32 steps
// since the quotient then fits in 32 bits.
uint64_t __udivmoddi4(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
    uint64_t quotient = 0;
    uint64_t rest = 0;
    if ((divisor >> 32) == 0) {
        const auto d = static_cast<uint32_t>(divisor);
        const auto high = static_cast<uint32_t>(dividend >> 32);
        uint32_t low = static_cast<uint32_t>(dividend);
        const uint32_t highQuotient = high / d;
        uint32_t r = high % d;
        asm("divl %[d]" : "+a"(low), "+d"(r) : [d] "rm"(d));
        quotient = (static_cast<uint64_t>(highQuotient) << 32) | low;
        rest = r;
    } else {
        rest = dividend;
        int shift = 0;
        while ((divisor << 1) > divisor && (divisor << 1) <= rest && shift < 63) {
            divisor <<= 1;
            ++shift;
        }
        for (; shift >= 0; --shift) {
            quotient <<= 1;
            if (rest >= divisor) {
                rest -= divisor;
                quotient |= 1;
            }
            divisor >>= 1;
        }
    }
    if (remainder != nullptr) {
        *remainder = rest;
    }
    return quotient;
}

uint64_t __udivdi3(uint64_t dividend, uint64_t divisor) {
    return __udivmoddi4(dividend, divisor, nullptr);
}

uint64_t __umoddi3(uint64_t dividend, uint64_t divisor) {
    uint64_t rest = 0;
    __udivmoddi4(dividend, divisor, &rest);
    return rest;
}

// Signed division truncates toward zero; the remainder takes the sign of
// the dividend.
int64_t __divmoddi4(int64_t dividend, int64_t divisor, int64_t* remainder) {
    const bool negativeDividend = dividend < 0;
    const bool negativeQuotient = negativeDividend != (divisor < 0);
    const uint64_t n =
        negativeDividend ? 0 - static_cast<uint64_t>(dividend) : static_cast<uint64_t>(dividend);
    const uint64_t d =
        divisor < 0 ? 0 - static_cast<uint64_t>(divisor) : static_cast<uint64_t>(divisor);
    uint64_t rest = 0;
    const uint64_t q = __udivmoddi4(n, d, &rest);
    if (remainder != nullptr) {
        *remainder = static_cast<int64_t>(negativeDividend ? 0 - rest : rest);
    }
    return static_cast<int64_t>(negativeQuotient ? 0 - q : q);
}

int64_t __divdi3(int64_t dividend, int64_t divisor) {
    return __divmoddi4(dividend, divisor, nullptr);
}

int64_t __moddi3(int64_t dividend, int64_t divisor) {
    int64_t rest = 0;
    __divmoddi4(dividend, divisor, &rest);
    return rest;
}

// Global objects live until the program ends: their destructors never run.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) {
    return 0;
}

// A pure virtual function can only be reached through a broken object.
[[noreturn]] void __cxa_pure_virtual() {
    asm volatile("movw $0x4CFF, %%ax\n\tint $0x21" : : : "ax");
    __builtin_unreachable();
}
}
