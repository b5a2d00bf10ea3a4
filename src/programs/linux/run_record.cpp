/*
 * Turns a finished run into facts about its chosen disks, and those facts into lines of JSON.
 * While the run sweeps, the journal notes each sweep under its drive number; afterwards
 * diskRecords joins these notes with the disk table and the opened disks and settles each disk's
 * result. recordLine then renders one disk, dropping sweeps from the middle until the line fits.
 * The facts hold a pointer into the program's disk table, so the program must outlive them, with
 * its table unchanged until the last line is made.
 */
#include "programs/linux/run_record.h"

#include <algorithm>

#include "base/program_version.h"
#include "disks/error_register.h"
#include "engine/disk_sweep.h"
#include "engine/pass_plan.h"
#include "platform/bios_calls.h"
#include "platform/linux/disks/block_device_sysfs.h"
#include "platform/linux/disks/disk_argument.h"
#include "platform/linux/record/json_writer.h"
#include "platform/linux/record_id.h"

namespace {

// The nanosecond part may be negative and still adds up: 10.9 s to 12.1 s gives 2 - 0.8 = 1.2. The
// result falls below zero if the clock was set back in between.
double secondsBetween(const timespec& start, const timespec& end) {
    return static_cast<double>(end.tv_sec - start.tv_sec) +
           static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
}

// The most a text from outside takes in a line, escapes included, so that
// a line keeps its bound whatever a path, a name or a drive holds; a path
// may take more.
constexpr std::size_t longestText = 200;
constexpr std::size_t longestPath = 600;
constexpr std::size_t longestNameList = 6;

// A text, or null where there is none.
void textOrNull(JsonWriter& json, const char* key, const std::string& text) {
    json.key(key);
    if (text.empty()) {
        json.null();
    } else {
        json.string(text, longestText);
    }
}

// A missing value leaves its key out altogether, unlike textOrNull, which writes the key with
// null.
void optionalNumber(JsonWriter& json, const char* key, const std::optional<int64_t>& value) {
    if (value) {
        json.field(key, *value);
    }
}

void writeHealth(JsonWriter& json, const DriveHealth& health) {
    json.key("health");
    if (health.source.empty()) {
        json.null();
        return;
    }
    json.beginObject().field("source", health.source);
    optionalNumber(json, "power_on_hours", health.powerOnHours);
    optionalNumber(json, "temperature_celsius", health.temperatureCelsius);
    optionalNumber(json, "reallocated_sectors", health.reallocatedSectors);
    optionalNumber(json, "pending_sectors", health.pendingSectors);
    optionalNumber(json, "uncorrectable_sectors", health.uncorrectableSectors);
    optionalNumber(json, "media_errors", health.mediaErrors);
    optionalNumber(json, "critical_warning", health.criticalWarning);
    optionalNumber(json, "percentage_used", health.percentageUsed);
    optionalNumber(json, "available_spare", health.availableSpare);
    if (health.passed) {
        json.field("passed", *health.passed);
    }
    // Written for this source even when empty, so an empty array (no attribute noted as failing)
    // differs from an absent key (another source).
    if (health.source == "ata-smart") {
        json.key("failing_attributes").beginArray();
        for (const int id : health.failingAttributes) {
            json.number(int64_t{id});
        }
        json.endArray();
    }
    json.endObject();
}

void writeSweep(JsonWriter& json, const RecordJournal::Sweep& sweep) {
    const SweepOperation& op = sweep.operation;
    // Doubles hold whole byte counts exactly up to 2^53, about 9 million gigabytes, so the cast
    // back to an integer below loses nothing under that.
    const double bytes =
        static_cast<double>(sweep.position) * static_cast<double>(sweep.bytesPerSector);
    const double seconds = secondsBetween(sweep.start, sweep.end);
    json.beginObject()
        .field("operation", op.kind == SweepKind::write ? "write" : "verify")
        .field("pass", int64_t{op.passNumber})
        .field("pattern", patternWord(op.pattern));
    if (op.kind == SweepKind::verify) {
        json.field("repetition", int64_t{op.repetition});
    }
    // A megabyte here is 1048576 bytes: 1048576000 bytes in 8 s give 125.000. A sweep whose end
    // was not noted, or over which the clock went back, has no positive duration and gets the rate
    // 0. The errors are a difference because the journal notes the disk's running count before and
    // after.
    json.field("start", utcTimestamp(sweep.start))
        .field("end", utcTimestamp(sweep.end))
        .field("bytes", static_cast<int64_t>(bytes))
        .key("seconds")
        .number(seconds, 3)
        .key("megabytes_per_second")
        .number(seconds > 0 ? bytes / 1048576.0 / seconds : 0.0, 3)
        .field("complete", sweep.complete)
        .field("errors", sweep.errorsAfter - sweep.errorsBefore)
        .endObject();
}

const char* sanitizeCommandWord(SanitizeCommand command) {
    switch (command) {
        case SanitizeCommand::ataSanitize:
            return "ATA SANITIZE";
        case SanitizeCommand::nvmeSanitize:
            return "NVMe Sanitize";
        case SanitizeCommand::nvmeFormat:
            return "NVMe Format NVM";
        case SanitizeCommand::scsiSanitize:
            return "SCSI SANITIZE";
        case SanitizeCommand::none:
            break;
    }
    return "none";
}

const char* sanitizeMethodWord(SanitizeMethod method) {
    switch (method) {
        case SanitizeMethod::blockErase:
            return "block erase";
        case SanitizeMethod::cryptoErase:
            return "crypto erase";
        case SanitizeMethod::overwrite:
            break;
    }
    return "overwrite";
}

// `none` and `lacking` share one word here, whereas the report words them differently.
const char* sanitizeBarWord(SanitizeBar bar) {
    switch (bar) {
        case SanitizeBar::frozen:
            return "frozen";
        case SanitizeBar::sharedDevice:
            return "shared device";
        case SanitizeBar::notAsked:
            return "not asked";
        case SanitizeBar::lacking:
        case SanitizeBar::none:
            break;
    }
    return "lacking";
}

// The drive's own erase where one was asked for; null where none was.
void writeSanitize(JsonWriter& json, const DiskSanitize<true>& sanitize) {
    json.key("sanitize");
    switch (sanitize.result) {
        case SanitizeResult::notAsked:
            json.null();
            return;
        case SanitizeResult::notOffered:
            json.beginObject()
                .field("result", "not offered")
                .field("reason", sanitizeBarWord(sanitize.offer.bar))
                .endObject();
            return;
        case SanitizeResult::refused:
        case SanitizeResult::succeeded:
        case SanitizeResult::failed:
            break;
    }
    // Only three results get past the switch, so what neither succeeded nor failed was refused.
    const char* result = sanitize.result == SanitizeResult::succeeded ? "succeeded"
                         : sanitize.result == SanitizeResult::failed  ? "failed"
                                                                      : "refused";
    json.beginObject()
        .field("command", sanitizeCommandWord(sanitize.command))
        .field("method", sanitizeMethodWord(sanitize.method))
        .field("resumed", sanitize.resumed)
        .field("result", result)
        .key("seconds")
        .number(static_cast<double>(sanitize.seconds), 1)
        .endObject();
}

// Empty where neither hides a sector, which textOrNull turns into null.
std::string hiddenByText(const HiddenSectors& hidden) {
    if (hidden.byHpa > 0 && hidden.byDco > 0) {
        return "HPA and DCO";
    }
    return hidden.byHpa > 0 ? "HPA" : hidden.byDco > 0 ? "DCO" : "";
}

// Renders the whole line with the first `keptFirst` and the last `keptLast` sweeps. Their sum must
// not exceed the number of sweeps, since the subtractions below are unsigned and would wrap round.
// `record.disk` is used unchecked and must be set.
std::string lineWith(const RunFacts& run, const DiskRecordFacts& record, std::size_t keptFirst,
                     std::size_t keptLast) {
    const DiskRecord& disk = *record.disk;
    JsonWriter json;
    json.beginObject()
        .field("version", recordFormatVersion)
        .field("record_id", record.recordId)
        .field("program", std::string("kehrwerk ") + (programVersion + 1));
    json.key("machine").beginObject();
    textOrNull(json, "host_name", run.machine.hostName);
    textOrNull(json, "vendor", run.machine.vendor);
    textOrNull(json, "product", run.machine.product);
    textOrNull(json, "serial", run.machine.serial);
    textOrNull(json, "boot_id", run.machine.bootId);
    json.endObject()
        .field("clock", run.clockSynchronised ? "synchronised" : "unchecked")
        .field("start", utcTimestamp(run.start))
        .field("end", utcTimestamp(run.end));

    json.key("disk").beginObject().key("path").string(record.path, longestPath);
    textOrNull(json, "kernel_name", record.facts.kernelName);
    json.key("stable_names").beginArray();
    for (std::size_t n = 0; n < record.facts.stableNames.size() && n < longestNameList; ++n) {
        json.string("/dev/disk/" + record.facts.stableNames[n], longestText);
    }
    json.endArray();
    json.field("bus", record.facts.bus);
    textOrNull(json, "model", record.identity.model);
    textOrNull(json, "serial", record.identity.serial);
    textOrNull(json, "firmware", record.identity.firmware);
    json.field("sectors", disk.sectorCount)
        .field("sector_bytes", int64_t{disk.bytesPerSector})
        .field("bytes", disk.sectorCount * disk.bytesPerSector)
        .field("bios", biosModeName(record.biosMode))
        .field("hidden_sectors", disk.hidden.total());
    textOrNull(json, "hidden_by", hiddenByText(disk.hidden));
    json.field("beyond_bios", disk.beyondBios).endObject();
    writeHealth(json, record.facts.health);

    const EraseSettings& settings = run.settings;
    json.key("plan")
        .beginObject()
        .field("passes", int64_t{settings.passCount})
        .field("unverified", int64_t{settings.unverifiedPasses})
        .field("verify", int64_t{settings.verifyCount})
        .key("patterns")
        .beginArray();
    for (int16_t pass = 1; pass <= settings.passCount; ++pass) {
        json.string(patternWord(patternOf(pass, settings.passCount)));
    }
    json.endArray().endObject();

    json.key("sweeps").beginArray();
    const std::size_t count = record.sweeps.size();
    for (std::size_t i = 0; i < count; ++i) {
        // With ten sweeps, three kept first and two last, those at 0 to 2 and at 8 and 9 are
        // written and five are counted as left out.
        if (i < keptFirst || i >= count - keptLast) {
            writeSweep(json, record.sweeps[i]);
        }
    }
    json.endArray();
    if (keptFirst + keptLast < count) {
        json.field("sweeps_left_out", static_cast<int64_t>(count - keptFirst - keptLast));
    }
    writeSanitize(json, disk.sanitize);

    json.key("outcome").beginObject().field("result", resultWord(record.result));
    if (record.result == DiskResult::notErased) {
        json.field("reason", record.notErasedReason);
    }
    // This rests on the sweeps alone, not on the result: a disk not erased that has an unfinished
    // sweep shows both its reason and this position.
    if (record.abortedIn) {
        const SweepOperation& op = record.abortedIn->operation;
        json.key("aborted_in")
            .beginObject()
            .field("operation", op.kind == SweepKind::write ? "write" : "verify")
            .field("pass", int64_t{op.passNumber})
            .field("position", record.abortedIn->position)
            .endObject();
    }
    json.field("errors", disk.errorCount);
    json.key("first_error");
    // Sector 0 is a valid position, so -1 marks that there was no error.
    record.firstError >= 0 ? json.number(record.firstError) : json.null();
    json.key("last_error");
    record.lastError >= 0 ? json.number(record.lastError) : json.null();
    json.field("sectors_left", record.sectorsLeft).endObject();
    json.field("exit_status", run.exitStatus).endObject();
    return json.text();
}

}  // namespace

// The start values double as end values, so a sweep whose end is never noted reads as incomplete,
// with no sectors, no duration and no new errors.
void RecordJournal::sweepBegan(const DiskSweep& sweep) {
    Sweep begun;
    begun.operation = sweep.operation();
    begun.start = realTimeNow();
    begun.end = begun.start;
    begun.bytesPerSector = sweep.disk().bytesPerSector;
    begun.errorsBefore = sweep.disk().errorCount;
    begun.errorsAfter = begun.errorsBefore;
    sweeps_[sweep.disk().driveNumber].push_back(begun);
}

// Closes the latest sweep begun on the same drive. Sweeps of different drives may interleave, but
// those of one drive must not overlap, or the wrong entry would be closed.
void RecordJournal::sweepEnded(const DiskSweep& sweep) {
    std::vector<Sweep>& sweeps = sweeps_[sweep.disk().driveNumber];
    // An end without a beginning is ignored; the empty list the lookup has just made reads like a
    // drive never swept.
    if (sweeps.empty()) {
        return;
    }
    Sweep& ended = sweeps.back();
    ended.end = realTimeNow();
    ended.position = sweep.position();
    ended.complete = sweep.complete();
    ended.errorsAfter = sweep.disk().errorCount;
}

std::vector<RecordJournal::Sweep> RecordJournal::sweepsOf(uint16_t driveNumber) const {
    const auto found = sweeps_.find(driveNumber);
    return found == sweeps_.end() ? std::vector<Sweep>() : found->second;
}

const char* patternWord(Pattern pattern) {
    switch (pattern) {
        case Pattern::ones:
            return "ones";
        case Pattern::random:
            return "random";
        case Pattern::complement:
            return "complement";
        case Pattern::zeros:
            break;
    }
    return "zeros";
}

const char* resultWord(DiskResult result) {
    switch (result) {
        case DiskResult::complete:
            return "complete";
        case DiskResult::withErrors:
            return "complete with errors";
        case DiskResult::aborted:
            return "aborted";
        case DiskResult::notErased:
            break;
    }
    return "not erased";
}

std::vector<DiskRecordFacts> diskRecords(const Program& program, const OpenedDisks& opened,
                                         const RecordJournal& journal) {
    std::vector<DiskRecordFacts> records;
    const DiskTable& table = program.diskTable;
    const EraseSettings& settings = program.settings;
    // Each pass is one write sweep, and each verified pass adds `verifyCount` verify sweeps: 3
    // passes, 1 of them unverified, and 2 verifications give (3 - 1) * 2 + 3 = 7.
    const int64_t planned =
        int64_t{settings.passCount - settings.unverifiedPasses} * settings.verifyCount +
        settings.passCount;
    for (int16_t d = 0; d < table.diskCount; ++d) {
        const DiskRecord& disk = table.records[d];
        // The drive number gives the index into the opened disks, with firstHardDisk at 0. A
        // number below it becomes a huge unsigned value, which the range check skips like one past
        // the end.
        const auto i = static_cast<std::size_t>(disk.driveNumber - firstHardDisk);
        if (!disk.selected || i >= opened.disks.size()) {
            continue;
        }
        DiskRecordFacts record;
        // Every call gives new ids, so the certificate and the lines must come from the same
        // records, or their ids differ.
        record.recordId = freshRecordId();
        // `claims` is indexed without a check of its own and must be at least as long as `disks`;
        // `facts` may be shorter.
        record.path = opened.claims[i].path;
        record.facts = i < opened.facts.size() ? opened.facts[i] : DiskFacts{};
        record.identity = opened.disks[i]->identity();
        // ATA pads its texts with blanks.
        for (std::string* text :
             {&record.identity.model, &record.identity.serial, &record.identity.firmware}) {
            *text = trimmedIdentityText(*text, std::string::npos);
        }
        record.disk = &disk;
        record.biosMode = opened.disks[i]->biosMode();
        record.sweeps = journal.sweepsOf(disk.driveNumber);
        int64_t completed = 0;
        for (const RecordJournal::Sweep& sweep : record.sweeps) {
            completed += sweep.complete;
            if (!sweep.complete) {
                record.abortedIn = sweep;
            }
        }
        // The order of the tests matters: a vetoed disk, or one whose own erase failed, may lack
        // sweeps as well and would otherwise count as aborted. A successful own erase does not
        // shorten the plan.
        if (disk.notErased != DiskVeto::none) {
            record.result = DiskResult::notErased;
            record.notErasedReason = disk.notErased == DiskVeto::replaced ? "replaced" : "in use";
        } else if (sanitizeFailed(disk.sanitize)) {
            // Such a disk refuses its data until an erase succeeds: it is
            // not swept.
            record.result = DiskResult::notErased;
            record.notErasedReason = "the drive's own erase failed";
        } else if (completed < planned) {
            record.result = DiskResult::aborted;
        } else {
            record.result = disk.errorCount > 0 ? DiskResult::withErrors : DiskResult::complete;
        }
        // Only a limited number of positions is held, so the last error is found through
        // errorSlot, which turns its number, counted from 0, into a slot.
        if (disk.errorCount > 0) {
            record.firstError = disk.errorPositions[0];
            record.lastError = disk.errorPositions[errorSlot(disk.errorCount - 1)];
        }
        // Under a veto the disk's ordinary sectors count as well: 1000 sectors with 24 hidden and
        // none beyond the BIOS leave 1024, not 24.
        record.sectorsLeft = disk.notErased != DiskVeto::none
                                 ? disk.sectorCount + disk.hidden.total() + disk.beyondBios
                                 : disk.hidden.total() + disk.beyondBios;
        records.push_back(std::move(record));
    }
    return records;
}

std::pair<timespec, timespec> sweepTimes(const std::vector<DiskRecordFacts>& disks,
                                         std::pair<timespec, timespec> fallback) {
    const auto before = [](const timespec& a, const timespec& b) {
        return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
    };
    // Keeps the fallback out of the comparison: the program's run begins before its sweeps, so its
    // times would otherwise win.
    bool swept = false;
    std::pair<timespec, timespec> times = fallback;
    for (const DiskRecordFacts& disk : disks) {
        for (const RecordJournal::Sweep& sweep : disk.sweeps) {
            // Sweeps of several disks may overlap, so the earliest start and the latest end are
            // sought: 10 to 20 and 15 to 18 give 10 to 20.
            times.first = swept && !before(sweep.start, times.first) ? times.first : sweep.start;
            times.second = swept && !before(times.second, sweep.end) ? times.second : sweep.end;
            swept = true;
        }
    }
    return times;
}

std::string recordLine(const RunFacts& run, const DiskRecordFacts& disk) {
    const std::size_t count = disk.sweeps.size();
    // The first try keeps all sweeps. If 20 are too long, the next tries keep 5 and 5, 3 and 2,
    // then 1 and 1.
    std::size_t first = count;
    std::size_t last = 0;
    std::string line = lineWith(run, disk, first, last);
    // With two sweeps or fewer the line is returned whatever its length, so its bound then rests
    // on the limits for texts and names above. Raise those only if the line still fits
    // longestRecordLine.
    while (line.size() > longestRecordLine && first + last > 2) {
        // Half of the sweeps kept, from the start and the end alike, and
        // at least the first and the last.
        const std::size_t kept = std::max<std::size_t>(2, (first + last) / 2);
        first = (kept + 1) / 2;
        last = kept / 2;
        line = lineWith(run, disk, first, last);
    }
    return line;
}

std::vector<RecordLine> runRecordLines(const RunFacts& run,
                                       const std::vector<DiskRecordFacts>& disks) {
    std::vector<RecordLine> lines;
    for (const DiskRecordFacts& disk : disks) {
        // The id beside the text is the one inside it, which spares a sender parsing the JSON.
        lines.push_back({disk.recordId, recordLine(run, disk)});
    }
    return lines;
}
