// The report of a run, appended to KEHRWERK.LOG on request.
#pragma once

#include "console/console.h"
#include "disks/disk_table.h"
#include "engine/sweeps.h"
#include "format/timestamp.h"

// What the report says about the run besides the disks and settings.
struct RunRecord {
    TimestampText startTimestamp;
    TimestampText endTimestamp;
    SweepOutcome outcome;
};

enum class ReportOutcome {
    written,
    declined,    // Nein to the question
    notWritten,  // a file error, and no retry was wanted
};

// How the report is offered: with the question and, after a file error, the
// retry question; or, when no one may be there to answer, written at once
// and tried only once.
enum class ReportMode { ask, unattended };

// Offers the report on row 8 and appends it to KEHRWERK.LOG on Ja. The
// record of a chosen disk that hides sectors names them after its size line
// («Achtung: 12345 Sektoren von HPA verborgen, wurden nicht geloescht»). A failed
// attempt leaves no part of its report in the file: the file is cut back to
// where the attempt began, so a retry starts on a line of its own.
ReportOutcome offerReport(Console& console, const RunRecord& run, const EraseSettings& settings,
                          const DiskTable& table, ReportMode mode = ReportMode::ask);
