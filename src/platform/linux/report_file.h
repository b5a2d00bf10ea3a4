// The report file on a Linux file system, with the program's file error
// numbers for every failure.
#pragma once

#include <cstdint>

// The file error number for a failure with `error` (an errno value).
int16_t fileErrorOf(int error);

class ReportFile {
  public:
    ReportFile() = default;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;
    ~ReportFile();

    // Opens `path` for reading and appending, creating it (mode 0644) when
    // it does not exist. A symbolic link, or anything but a regular file, is
    // refused, and so is a file another program holds locked. A file that is
    // still open is closed first.
    int16_t open(const char* path);
    int16_t size(int32_t& bytes);
    int16_t readAt(int32_t offset, uint8_t* target, uint16_t bytes);
    int16_t truncate(int32_t bytes);
    // Writes all bytes at the end of the file.
    int16_t append(const uint8_t* source, uint16_t bytes);
    // Puts the file on stable storage and closes it; no failure when no file
    // is open.
    int16_t close();

    bool isOpen() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};
