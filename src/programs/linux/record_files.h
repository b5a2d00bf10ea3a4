// Where a run's records go beside the screen: the record file of --record,
// and, when the report or the record cannot be appended where they belong,
// the spool folder and standard output, so that no record of a run is lost.
#pragma once

#include <string>
#include <vector>

#include "flow/program.h"
#include "programs/linux/run_record.h"

// Appends the lines, each with a line feed, to the file at `path` (made
// with mode 0644 where missing), locked as the report is (flock and an open
// file description lock, another program's waited for up to
// `lockWaitSeconds`), and puts them on stable storage. Empty when done;
// otherwise why not, and the file is left as it was.
std::string appendRecordLines(const std::string& path, const std::vector<RecordLine>& lines,
                              double lockWaitSeconds);

// The lines as the record file holds them.
std::string recordText(const std::vector<RecordLine>& lines);

// The run's report as the report file would hold it, rendered again into a
// file of the program's own: the same RunReport, the same bytes.
std::string reportText(const Program& program);

// Writes `text` whole to a new file at `path` (mode 0644; an existing one is
// left alone) and puts it on stable storage; empty when done, else why not.
std::string writeNewFile(const std::string& path, const std::string& text);

// Files written to the spool folder, or why not.
struct Spooled {
    std::vector<std::string> paths;
    std::string failure;
};

// Writes each non-empty text to a new file in `folder` (made where
// missing), named `stem` with its extension: ".log" for the report,
// ".jsonl" for the record; each put on stable storage.
Spooled spoolTexts(const std::string& folder, const std::string& stem, const std::string& report,
                   const std::string& record);
