// The record of a run for programs: one JSON object per chosen disk (JSON
// Lines), with the machine, the drive, its health, the plan, each sweep and
// the outcome; the facts each disk's certificate shows; and the journal of
// the sweeps that gives their times.
#pragma once

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/sweep_journal.h"
#include "flow/program.h"
#include "platform/linux/disks/disk_opener.h"
#include "platform/linux/machine_facts.h"

// The largest record line, in bytes: one syslog message of at most 8096
// octets (rsyslog's default) holds it with its header, whatever the header
// holds.
inline constexpr std::size_t longestRecordLine = 7168;
// The record's format, which its field "version" names; a later format
// that changes a field's meaning counts it up.
inline constexpr int recordFormatVersion = 1;

// The sweeps of a run as they began and ended, on the real-time clock.
class RecordJournal final : public SweepJournal {
  public:
    struct Sweep {
        SweepOperation operation;
        timespec start{};
        timespec end{};
        // The first sector not handled, and whether every sector was.
        int64_t position = 0;
        bool complete = false;
        int64_t bytesPerSector = 0;
        // The disk's errors when the sweep began and when it ended.
        int64_t errorsBefore = 0;
        int64_t errorsAfter = 0;
    };

    void sweepBegan(const DiskSweep& sweep) override;
    void sweepEnded(const DiskSweep& sweep) override;

    // Each drive's sweeps, in the order they began.
    std::vector<Sweep> sweepsOf(uint16_t driveNumber) const;

  private:
    std::map<uint16_t, std::vector<Sweep>> sweeps_;
};

// What the run was, beside its disks.
struct RunFacts {
    MachineFacts machine;
    bool clockSynchronised = false;
    // When the run's first sweep began and its last ended (or, without a
    // sweep, when the run began and ended).
    timespec start{};
    timespec end{};
    EraseSettings settings;
    int exitStatus = 0;
};

// How one chosen disk's run ended.
enum class DiskResult { complete, withErrors, aborted, notErased };

// The record of one chosen disk, as the JSON line and the certificate tell it.
struct DiskRecordFacts {
    std::string recordId;
    std::string path;
    DiskFacts facts;
    DiskIdentity identity;
    const DiskRecord* disk = nullptr;
    BiosMode biosMode = BiosMode::extended;
    std::vector<RecordJournal::Sweep> sweeps;
    DiskResult result = DiskResult::complete;
    // A disk not erased: why ("in use", "replaced").
    std::string notErasedReason;
    // An aborted disk: the operation and position of the sweep it stopped in.
    std::optional<RecordJournal::Sweep> abortedIn;
    int64_t firstError = -1;
    int64_t lastError = -1;
    // The sectors the run did not reach: hidden ones and those beyond the BIOS.
    int64_t sectorsLeft = 0;
};

// The record of every chosen disk of the run in table order, each under a
// fresh record id.
std::vector<DiskRecordFacts> diskRecords(const Program& program, const OpenedDisks& opened,
                                         const RecordJournal& journal);

// When the run's first sweep began and its last ended, over every disk's
// sweeps; `fallback` (when the program's run began and ended) where none
// was swept.
std::pair<timespec, timespec> sweepTimes(const std::vector<DiskRecordFacts>& disks,
                                         std::pair<timespec, timespec> fallback);

// One disk's record as one line of JSON (no line end), of at most
// longestRecordLine bytes: where its sweeps would not fit, the first and
// the last that fit are kept, and "sweeps_left_out" counts the others.
std::string recordLine(const RunFacts& run, const DiskRecordFacts& disk);

// One line of the run's record: the record id and its JSON text.
struct RecordLine {
    std::string recordId;
    std::string text;
};

// The run's record lines, one per chosen disk, in table order: what the
// record file appends (each with a line feed) and what a syslog sender of
// the run sends, one message each under its record id.
std::vector<RecordLine> runRecordLines(const RunFacts& run,
                                       const std::vector<DiskRecordFacts>& disks);

// "ones", "random", "complement" or "zeros".
const char* patternWord(Pattern pattern);
// The words of each DiskResult: "complete", "complete with errors",
// "aborted", "not erased".
const char* resultWord(DiskResult result);
