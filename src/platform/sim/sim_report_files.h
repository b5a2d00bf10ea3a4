// The report files of the sim: an in-memory folder of named files, one of
// them open at a time, whose operations fail when a test tells them to.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/report_file.h"

enum class SimFileOperation { open, size, read, truncate, append, close };

// Makes operation `operation` fail with `error` after `succeedFirst`
// successful calls of it, for `times` calls (-1: from then on always).
struct SimFileFault {
    SimFileOperation operation;
    int16_t error;
    int succeedFirst = 0;
    int times = 1;
};

class SimReportFiles final : public ReportFiles {
  public:
    SimReportFiles() = default;
    // Its open file belongs to it.
    SimReportFiles(const SimReportFiles&) = delete;
    SimReportFiles& operator=(const SimReportFiles&) = delete;

    // A failed open leaves the folder as it was.
    ReportFile* open(const char* name, int16_t& error) override;

    // What each file holds, by name.
    std::map<std::string, std::string>& contents() { return contents_; }
    bool fileOpen() const { return file_.isOpen(); }
    // The calls of an operation are counted over all files opened, from the
    // first on; a failing close closes the file all the same.
    void addFault(const SimFileFault& fault) { faults_.push_back(fault); }

  private:
    // The open file, by its name in the folder. Once closed, every
    // operation but close fails with notOpen, and close does nothing.
    class File final : public ReportFile {
      public:
        explicit File(SimReportFiles& folder) : folder_(folder) {}
        void open(const char* name) { name_ = name; }
        bool isOpen() const { return !name_.empty(); }

        int16_t size(int32_t& bytes) override;
        int16_t readAt(int32_t offset, uint8_t* target, uint16_t bytes) override;
        int16_t truncate(int32_t bytes) override;
        int16_t append(const uint8_t* source, uint16_t bytes) override;
        int16_t close() override;

      private:
        // Unless it is closed: the content, when no fault of `operation` is
        // due, else null with `error` set.
        std::string* content(SimFileOperation operation, int16_t& error);

        SimReportFiles& folder_;
        std::string name_;
    };

    int16_t injectedFailure(SimFileOperation operation);

    std::map<std::string, std::string> contents_;
    std::vector<SimFileFault> faults_;
    std::map<SimFileOperation, int> callCounts_;
    File file_{*this};
};
