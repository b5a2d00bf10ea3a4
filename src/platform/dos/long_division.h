// 64-bit division built from 32-bit steps, for the compiler's division
// helpers of the DOS program: a 386 divides at most 64 by 32 bits, and there
// is no library for real mode that does more. Plain code, so that it is
// tested on any machine against the machine's own division.
#pragma once

#include <cstdint>

// Quotient and `remainder` of `dividend` / `divisor`; `divisor` is not 0.
uint64_t divideUnsigned(uint64_t dividend, uint64_t divisor, uint64_t& remainder);

// The same for signed numbers: the quotient truncated toward zero, the
// remainder with the sign of the dividend.
int64_t divideSigned(int64_t dividend, int64_t divisor, int64_t& remainder);
