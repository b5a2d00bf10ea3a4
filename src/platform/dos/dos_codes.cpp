#include "platform/dos/dos_codes.h"

#include "platform/bios_registers.h"
#include "platform/file_error.h"

KeyText keyFromBios(uint16_t ax) {
    const uint8_t character = lowByte(ax);
    const uint8_t scanCode = highByte(ax);
    KeyText key;
    // E0h with scan code 0 is the character α typed with Alt and the keypad.
    if (character == 0x00 || (character == 0xE0 && scanCode != 0)) {
        key.append('\0');
        key.append(static_cast<char>(scanCode));
    } else {
        key.append(static_cast<char>(character));
    }
    return key;
}

namespace {
struct DosErrorMapping {
    uint16_t dosError;
    int16_t fileError;
};

inline constexpr DosErrorMapping dosErrorMappings[] = {
    {dos_error::fileNotFound, file_error::pathNotFound},
    {0x03, file_error::pathNotFound},       // path not found
    {0x04, file_error::tooManyFiles},       // too many open files
    {0x05, file_error::accessError},        // access denied (read-only, full directory)
    {0x06, file_error::notOpen},            // invalid handle
    {0x0C, file_error::accessError},        // invalid access mode
    {0x0F, file_error::deviceUnavailable},  // invalid drive
    {0x12, file_error::tooManyFiles},       // no more files
    {0x13, file_error::permissionDenied},   // write-protected disk
    {0x14, file_error::deviceUnavailable},  // unknown unit
    {0x15, file_error::diskNotReady},       // drive not ready
    {0x17, file_error::mediaError},         // data error (CRC)
    {0x19, file_error::mediaError},         // seek error
    {0x1A, file_error::mediaError},         // unknown media type
    {0x1B, file_error::mediaError},         // sector not found
    {0x1D, file_error::deviceFault},        // write fault
    {0x1E, file_error::deviceFault},        // read fault
    {0x20, file_error::permissionDenied},   // sharing violation
    {0x21, file_error::permissionDenied},   // lock violation
    {0x22, file_error::diskNotReady},       // invalid disk change
    {0x27, file_error::diskFull},           // disk full
};
}  // namespace

int16_t fileErrorFromDos(uint16_t dosError) {
    for (const DosErrorMapping& mapping : dosErrorMappings) {
        if (mapping.dosError == dosError) {
            return mapping.fileError;
        }
    }
    // General failure and whatever else a device driver reports.
    return file_error::ioError;
}
