// The report of a run, appended to the report file (KEHRWERK.LOG) on request.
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

inline constexpr char defaultReportName[] = "KEHRWERK.LOG";

// The name of the report file as the questions show it.
using ReportName = TextOf<80>;

// Where the report goes.
struct ReportPlace {
    // What the machine's openFile takes: a name in the current directory, or
    // a path.
    const char* path = defaultReportName;
    // Code page 437 bytes without control characters. The questions cut a
    // name that leaves them no room.
    ReportName shownName = defaultReportName;
};

// The questions' texts: "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
// with the place's name, cut to "..." where the question would pass 70
// characters; and the cause of a file error, "NAME: cause" in German, which
// stands on row 9 below the retry question.
Text reportQuestion(const ReportPlace& place);
Text fileFailureLine(const ReportPlace& place, int16_t errorNumber);

// Offers the report on row 8 and appends it to the place's file on Ja. The
// record of a chosen disk that hides sectors names them after its size line
// («Achtung: 12345 Sektoren von HPA verborgen, wurden nicht geloescht»). A
// failed attempt leaves no part of its report in the file: the file is cut
// back to where the attempt began, so a retry starts on a line of its own.
ReportOutcome offerReport(Console& console, const RunRecord& run, const EraseSettings& settings,
                          const DiskTable& table, ReportMode mode = ReportMode::ask,
                          const ReportPlace& place = ReportPlace{});
