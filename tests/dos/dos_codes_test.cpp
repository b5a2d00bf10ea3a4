/*
 * Checks the two translations of DOS machine codes, keys from the AX of the BIOS and DOS error
 * numbers, against tables of expected results.
 */
#include "platform/dos/dos_codes.h"

#include <gtest/gtest.h>

#include "platform/file_error.h"

namespace {
// The expected form of a key without a character: a zero, then the scan code.
KeyText extended(uint8_t scanCode) {
    KeyText key;
    key.append('\0');
    key.append(static_cast<char>(scanCode));
    return key;
}

TEST(DosCodes, KeysBecomeCharactersOrZeroAndScanCode) {
    struct Case {
        uint16_t ax;
        KeyText expected;
    };
    // AL = E0h is ambiguous. With a scan code it marks a key of the cursor block, which must read
    // like its keypad twin; with scan code 0 it is the typed character E0h itself.
    const Case cases[] = {
        {0x1C0D, KeyText("\r")},                              // Enter
        {0x011B, KeyText("\x1b")},                            // Esc
        {0x246A, KeyText("j")},    {0x4800, extended(0x48)},  // Up on the keypad
        {0x50E0, extended(0x50)},                             // Down of the cursor block
        {0x47E0, extended(0x47)},                             // Home of the cursor block
        {0x00E0, KeyText("\xe0")},                            // alpha typed with Alt and the keypad
        {0x3920, KeyText(" ")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyFromBios(c.ax), c.expected) << std::hex << c.ax;
    }
}

TEST(DosCodes, DosErrorsBecomeFileErrorNumbers) {
    struct Case {
        uint16_t dosError;
        int16_t expected;
    };
    // Several DOS errors may share one number: 02h and 03h both become pathNotFound, 13h and 20h
    // permissionDenied, 1Fh and 53h the general ioError.
    const Case cases[] = {
        {0x02, file_error::pathNotFound}, {0x03, file_error::pathNotFound},
        {0x04, file_error::tooManyFiles}, {0x05, file_error::accessError},
        {0x06, file_error::notOpen},      {0x13, file_error::permissionDenied},
        {0x15, file_error::diskNotReady}, {0x17, file_error::mediaError},
        {0x1D, file_error::deviceFault},  {0x20, file_error::permissionDenied},
        {0x27, file_error::diskFull},     {0x1F, file_error::ioError},
        {0x53, file_error::ioError},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileErrorFromDos(c.dosError), c.expected) << std::hex << c.dosError;
    }
}
}  // namespace
