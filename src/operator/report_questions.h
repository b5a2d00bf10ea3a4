// The questions about the report after a run: whether to write it, and,
// after a file error, whether to try again. The report itself is written
// through `ReportWriter` (report/ writes the file, operator/ asks).
#pragma once

#include <cstdint>

#include "base/text.h"
#include "console/console.h"

enum class ReportOutcome {
    written,
    declined,    // Nein to the question
    notWritten,  // a file error, and no retry was wanted
    noPlace,     // there was no place for a report: none was offered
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
    // What the machine's report files open: a name in the current directory, or
    // a path; null where there is no place for a report.
    const char* path = defaultReportName;
    // Code page 437 bytes without control characters. The questions cut a
    // name that leaves them no room.
    ReportName shownName = defaultReportName;
};

// No file operation of an attempt failed.
inline constexpr int16_t noFileFailure = -1;

// The failures of one attempt at writing the report, as file error numbers:
// the last one, which the retry question names, and the first, the cause
// the others followed from (such as the opening's); noFileFailure for none.
struct ReportFailure {
    int16_t last = noFileFailure;
    int16_t cause = noFileFailure;

    constexpr bool failed() const { return last != noFileFailure; }
};

class ReportWriter {
  public:
    // Appends the whole report to the file once.
    virtual ReportFailure writeReport() = 0;

  protected:
    ~ReportWriter() = default;
};

// The questions' texts: "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
// with the place's name, cut to "..." where the question would pass 70
// characters; and the cause of a file error, "NAME: cause" in German, which
// stands on row 9 below the retry question.
Text reportQuestion(const ReportPlace& place);
Text fileFailureLine(const ReportPlace& place, int16_t errorNumber);

// Offers the report on row 8 and has `writer` write it on Ja. After a
// failed attempt: a tone, the cause on row 9 and the retry question
// «E/A-Fehler 61. Wiederholen?» on row 8; each Ja writes the whole report
// again. Unattended, the report is written without a question and tried
// once.
ReportOutcome offerReport(Console& console, ReportWriter& writer, ReportMode mode = ReportMode::ask,
                          const ReportPlace& place = ReportPlace{});
