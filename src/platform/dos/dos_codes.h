// What the DOS and BIOS calls answer, in the program's own terms: keys as
// key texts and DOS error codes as report-file error numbers. Plain
// functions, so that they are tested on any machine.
#pragma once

#include <cstdint>

#include "base/key_text.h"

// The error codes of DOS calls, as a failed call returns them in AX.
namespace dos_error {
inline constexpr uint16_t fileNotFound = 0x02;
}  // namespace dos_error

// A key as int 16h AH=00h returns it in AX (scan code in AH, character in
// AL). Keys without a character (AL 00h, or E0h for the keys of the
// enhanced keyboard's own block) become 0 and the scan code.
KeyText keyFromBios(uint16_t ax);

// The file error number for a DOS error code: the extended error of int 21h
// AH=59h where DOS has it, otherwise the code a failed call returned in AX.
int16_t fileErrorFromDos(uint16_t dosError);
