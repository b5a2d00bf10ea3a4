// The report file under DOS: a file handle of int 21h.
#pragma once

#include <cstdint>

#include "platform/bios_registers.h"
#include "platform/report_file.h"

class DosReportFile final : public ReportFile {
  public:
    // Opens `name` for reading and writing, creating it when it does not
    // exist. `dosVersion` (major * 100 + minor) tells which calls DOS has.
    int16_t open(const char* name, uint16_t dosVersion);

    int16_t size(int32_t& bytes) override;
    int16_t readAt(int32_t offset, uint8_t* target, uint16_t bytes) override;
    int16_t truncate(int32_t bytes) override;
    int16_t append(const uint8_t* source, uint16_t bytes) override;
    // Commits the file's buffers where DOS can (3.30 on), then closes it.
    int16_t close() override;

  private:
    // The file error number of the failed call that answered `out`.
    int16_t failure(const BiosRegisters& out);
    int16_t seek(uint8_t origin, int32_t offset, int32_t* position);
    // Reads or writes (DOS `function`) `bytes` at the file's position, to or
    // from `buffer`; `shortFailure` when DOS moved fewer.
    int16_t transfer(uint8_t function, const void* buffer, uint16_t bytes, int16_t shortFailure);

    uint16_t handle_ = 0;
    uint16_t dosVersion_ = 0;
};
