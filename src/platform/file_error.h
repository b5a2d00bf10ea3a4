// The error numbers of the report file's operations: the machine gives
// them, the operator is told what each means.
#pragma once

#include <cstdint>

// 0 means success; every other number is one of the program's file error
// numbers.
namespace file_error {
inline constexpr int16_t none = 0;
inline constexpr int16_t deviceTimeout = 24;
inline constexpr int16_t deviceFault = 25;
inline constexpr int16_t notOpen = 52;
inline constexpr int16_t ioError = 57;
inline constexpr int16_t diskFull = 61;
inline constexpr int16_t tooManyFiles = 67;
inline constexpr int16_t deviceUnavailable = 68;
inline constexpr int16_t permissionDenied = 70;
inline constexpr int16_t diskNotReady = 71;
inline constexpr int16_t mediaError = 72;
inline constexpr int16_t accessError = 75;
inline constexpr int16_t pathNotFound = 76;
}  // namespace file_error
