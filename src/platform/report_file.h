// The report file as the machine offers it: `ReportFiles` opens one, and the
// `ReportFile` it gives lives until it is closed. Every operation returns
// one of the file error numbers.
#pragma once

#include <cstdint>

#include "platform/file_error.h"

// One open report file: read anywhere, written only at its end.
class ReportFile {
  public:
    virtual int16_t size(int32_t& bytes) = 0;
    // Fails when the file ends before the last of the bytes asked for.
    virtual int16_t readAt(int32_t offset, uint8_t* target, uint16_t bytes) = 0;
    // Cuts the file after its first `bytes` bytes.
    // REQUIRES: 0 <= bytes <= its size.
    virtual int16_t truncate(int32_t bytes) = 0;
    // Writes all bytes at the end of the file.
    virtual int16_t append(const uint8_t* source, uint16_t bytes) = 0;
    // Puts the written bytes on stable storage and closes the file, which is
    // closed even when that fails; it is not used after.
    virtual int16_t close() = 0;

  protected:
    ~ReportFile() = default;
};

// Where the report file is opened.
class ReportFiles {
  public:
    // Opens the named file (a name in the current directory, or a path) for
    // reading and for writing at its end, creating it empty when it does not
    // exist. Null, with `error` set, when it cannot.
    // REQUIRES: the file opened before is closed.
    virtual ReportFile* open(const char* name, int16_t& error) = 0;

  protected:
    ~ReportFiles() = default;
};
