// The report of a run, appended to the report file (KEHRWERK.LOG).
#pragma once

#include <cstdint>

#include "disks/disk_table.h"
#include "engine/sweeps.h"
#include "format/timestamp.h"
#include "operator/report_questions.h"
#include "platform/report_file.h"

// What the report says about the run besides the disks and settings.
struct RunRecord {
    TimestampText startTimestamp;
    TimestampText endTimestamp;
    SweepOutcome outcome;
};

// The report file of one run, at `path`. Each attempt appends the whole
// report. The record of a chosen disk that hides sectors names them after
// its size line («Achtung: 12345 Sektoren von HPA verborgen, wurden nicht
// geloescht»), then those the BIOS did not reach («Achtung: 39 Sektoren vom
// BIOS nicht erreicht, wurden nicht geloescht»); that of a disk the machine vetoed at its first
// write says so and why before its error count («*** Nicht geloescht: Festplatte anderweitig
// belegt»), and the run counts as partial. A failed attempt leaves no part of its report in the
// file: the file is cut back to where the attempt began, so a retry starts on a line of its own.
class RunReport final : public ReportWriter {
  public:
    RunReport(ReportFiles& files, const char* path, const RunRecord& run,
              const EraseSettings& settings, const DiskTable& table)
        : files_(files), path_(path), run_(run), settings_(settings), table_(table) {}

    ReportFailure writeReport() override;

  private:
    ReportFiles& files_;
    const char* path_;
    const RunRecord& run_;
    const EraseSettings& settings_;
    const DiskTable& table_;
    // Where a failed attempt began, so that the next cuts it off; -1 while
    // no attempt failed.
    int32_t cutBackTo_ = -1;
};
