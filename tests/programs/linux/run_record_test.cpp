/*
 * Checks the JSON line that recordLine writes for one disk of a run, and the span of time that
 * sweepTimes finds over all disks. The helpers build the facts of a run and single sweeps; the
 * tests put them into a DiskRecordFacts, have the line written and parse it back, so they check
 * values by key and not the order of the text. The cases go from an ordinary disk, through the
 * drive's own erase, to a run too long to be recorded whole.
 */
#include "programs/linux/run_record.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

// The run that the tests share. Its start and end are 3600 seconds apart and appear in the record
// as UTC times, 16:48:05 and 17:48:05. Tests that need another plan or machine change the returned
// copy.
RunFacts runFacts() {
    RunFacts run;
    run.machine = {"rack7-node3", "LENOVO", "20HRCTO1WW", "PF0XYZ12", "0d9b1c1e-5f8a"};
    run.clockSynchronised = false;
    run.start = {1767458885, 0};
    run.end = {1767462485, 0};
    run.settings = {3, 1, 1};
    run.exitStatus = 7;
    return run;
}

// Builds one sweep with sectors of 512 bytes and times in whole seconds. A verify sweep gets
// repetition 1 and a write sweep 0, and the pass count is 3, as in the settings of runFacts.
RecordJournal::Sweep sweep(SweepKind kind, int16_t pass, int64_t position, bool complete,
                           time_t start, time_t end) {
    RecordJournal::Sweep s;
    s.operation.kind = kind;
    s.operation.passNumber = pass;
    s.operation.passCount = 3;
    s.operation.pattern = patternOf(pass, 3);
    s.operation.repetition = kind == SweepKind::verify ? 1 : 0;
    s.start = {start, 0};
    s.end = {end, 0};
    s.position = position;
    s.complete = complete;
    s.bytesPerSector = 512;
    return s;
}

TEST(RecordLine, TellsTheMachineTheDriveThePlanEachSweepAndTheOutcome) {
    DiskRecord disk;
    disk.selected = true;
    disk.sectorCount = 976760000;
    disk.bytesPerSector = 512;
    disk.hidden = {13168, 0};
    disk.errorCount = 12;
    DiskRecordFacts record;
    record.recordId = "f81d4fae-7dec-4d0b-a765-00a0c91e6bf6";
    record.path = "/dev/sdb";
    record.facts = {"sdb", "ata", {"by-id/ata-Samsung_SSD_860_EVO_500GB_S3Z2NB0K123456A"}, {}};
    record.facts.health.source = "ata-smart";
    record.facts.health.powerOnHours = 8000;
    record.facts.health.reallocatedSectors = 3;
    record.identity = {"Samsung SSD 860 EVO 500GB", "S3Z2NB0K123456A", "RVT04B6Q"};
    // The record only points to the disk, so the disk must live until recordLine has returned.
    record.disk = &disk;
    record.sweeps = {sweep(SweepKind::write, 1, 976760000, true, 1767458885, 1767460885),
                     sweep(SweepKind::write, 2, 976760000, true, 1767460885, 1767461885),
                     sweep(SweepKind::verify, 2, 976760000, true, 1767461885, 1767462485)};
    record.sweeps[1].errorsAfter = 12;
    record.result = DiskResult::withErrors;
    record.firstError = 4096;
    record.lastError = 900000000;
    record.sectorsLeft = 13168;

    const std::string line = recordLine(runFacts(), record);
    // A line break inside the record would split it in two for a reader that takes one record per
    // line.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const nlohmann::json json = nlohmann::json::parse(line);
    EXPECT_EQ(json["version"], 1);
    EXPECT_EQ(json["record_id"], record.recordId);
    EXPECT_EQ(json["program"], "kehrwerk 1.0");
    EXPECT_EQ(json["machine"]["host_name"], "rack7-node3");
    EXPECT_EQ(json["machine"]["serial"], "PF0XYZ12");
    EXPECT_EQ(json["clock"], "unchecked");
    EXPECT_EQ(json["start"], "2026-01-03T16:48:05Z");
    EXPECT_EQ(json["end"], "2026-01-03T17:48:05Z");
    EXPECT_EQ(json["disk"]["path"], "/dev/sdb");
    // The facts hold the name from "by-id/" on; the record puts "/dev/disk/" before it.
    EXPECT_EQ(json["disk"]["stable_names"][0],
              "/dev/disk/by-id/ata-Samsung_SSD_860_EVO_500GB_S3Z2NB0K123456A");
    EXPECT_EQ(json["disk"]["bus"], "ata");
    EXPECT_EQ(json["disk"]["serial"], "S3Z2NB0K123456A");
    // Widened before multiplying, as the product, 500101120000, does not fit 32 bits.
    EXPECT_EQ(json["disk"]["bytes"], int64_t{976760000} * 512);
    EXPECT_EQ(json["disk"]["hidden_sectors"], 13168);
    EXPECT_EQ(json["disk"]["hidden_by"], "HPA");
    EXPECT_EQ(json["health"]["power_on_hours"], 8000);
    // A health value that was never set is left out, not written as zero.
    EXPECT_FALSE(json["health"].contains("media_errors"));
    EXPECT_EQ(json["plan"]["patterns"], nlohmann::json({"ones", "random", "zeros"}));
    ASSERT_EQ(json["sweeps"].size(), 3u);
    EXPECT_EQ(json["sweeps"][0]["operation"], "write");
    EXPECT_EQ(json["sweeps"][0]["seconds"], 2000.0);
    // 976760000 sectors of 512 bytes in 2000 seconds are 250050560 bytes a second; divided by
    // 1048576 that is 238.467, so a megabyte is 2^20 bytes here and the speed has three decimals.
    EXPECT_EQ(json["sweeps"][0]["megabytes_per_second"], 238.467);
    EXPECT_EQ(json["sweeps"][1]["errors"], 12);
    EXPECT_EQ(json["sweeps"][2]["operation"], "verify");
    EXPECT_EQ(json["sweeps"][2]["repetition"], 1);
    // The key is there only when sweeps had to be dropped, and three fit.
    EXPECT_FALSE(json.contains("sweeps_left_out"));
    EXPECT_TRUE(json["sanitize"].is_null());
    EXPECT_EQ(json["outcome"]["result"], "complete with errors");
    EXPECT_EQ(json["outcome"]["errors"], 12);
    EXPECT_EQ(json["outcome"]["first_error"], 4096);
    EXPECT_EQ(json["outcome"]["last_error"], 900000000);
    EXPECT_EQ(json["outcome"]["sectors_left"], 13168);
    EXPECT_EQ(json["exit_status"], 7);
}

// The drive's own erase as the record names it: null where none was asked
// for, the command, method, result and time where one was sent, and why not
// where the drive offered none.
TEST(RecordLine, NamesTheDrivesOwnEraseWhereOneWasAskedFor) {
    DiskSanitize<true> succeeded;
    succeeded.result = SanitizeResult::succeeded;
    succeeded.command = SanitizeCommand::nvmeFormat;
    succeeded.method = SanitizeMethod::cryptoErase;
    // A float: 12.4f widened to double is not 12.4, so the record has to round it for the
    // comparison with 12.4 below to hold.
    succeeded.seconds = 12.4f;
    // Copied to keep the seconds; the fields that differ are set anew.
    DiskSanitize<true> failed = succeeded;
    failed.result = SanitizeResult::failed;
    failed.command = SanitizeCommand::ataSanitize;
    failed.method = SanitizeMethod::blockErase;
    failed.resumed = true;
    DiskSanitize<true> frozen;
    frozen.result = SanitizeResult::notOffered;
    frozen.offer.bar = SanitizeBar::frozen;
    // Whole JSON values are compared, so a key too many fails as well: an erase that was not
    // offered has a reason but no command, method or time.
    const std::pair<DiskSanitize<true>, nlohmann::json> cases[] = {
        {DiskSanitize<true>{}, nullptr},
        {succeeded,
         {{"command", "NVMe Format NVM"},
          {"method", "crypto erase"},
          {"resumed", false},
          {"result", "succeeded"},
          {"seconds", 12.4}}},
        {failed,
         {{"command", "ATA SANITIZE"},
          {"method", "block erase"},
          {"resumed", true},
          {"result", "failed"},
          {"seconds", 12.4}}},
        {frozen, {{"result", "not offered"}, {"reason", "frozen"}}},
    };
    for (const auto& [sanitize, expected] : cases) {
        DiskRecord disk;
        disk.sectorCount = 1000;
        disk.bytesPerSector = 512;
        disk.sanitize = sanitize;
        DiskRecordFacts record;
        record.recordId = "f81d4fae-7dec-4d0b-a765-00a0c91e6bf6";
        record.disk = &disk;
        EXPECT_EQ(nlohmann::json::parse(recordLine(runFacts(), record))["sanitize"], expected)
            << expected;
    }
}

// The largest run there is, 100 passes each read back nine times, on a
// disk whose every text is as long as it can be and full of odd bytes:
// still one line of valid UTF-8 within the bound of one syslog message,
// the first and the last sweeps kept.
TEST(RecordLine, TimesTheRunFromItsFirstSweepToItsLastOverEveryDisk) {
    // The program's own span is wider than that of the sweeps, so the result shows which was used.
    // The earliest start, 200, and the latest end, 500, come from different disks, and the disk
    // without sweeps must not pull either one.
    const std::pair<timespec, timespec> program{{100, 0}, {900, 0}};
    DiskRecordFacts first;
    first.sweeps = {sweep(SweepKind::write, 1, 0, true, 300, 400),
                    sweep(SweepKind::verify, 1, 0, true, 400, 500)};
    DiskRecordFacts second;
    second.sweeps = {sweep(SweepKind::write, 1, 0, true, 200, 350)};
    const DiskRecordFacts unswept;
    const auto times = sweepTimes({unswept, first, second}, program);
    EXPECT_EQ(times.first.tv_sec, 200);
    EXPECT_EQ(times.second.tv_sec, 500);
    // No sweep: the program's run.
    const auto none = sweepTimes({unswept}, program);
    EXPECT_EQ(none.first.tv_sec, 100);
    EXPECT_EQ(none.second.tv_sec, 900);
}

// The texts are chosen to grow or break when written as JSON: control characters, quotes and
// backslashes need escapes, \x01 even six characters for one byte, and lone bytes such as \xff and
// \x80 are not valid UTF-8.
TEST(RecordLine, StaysWithinItsBoundWhateverTheRunAndTheTexts) {
    DiskRecord disk;
    disk.sectorCount = 1000;
    disk.bytesPerSector = 512;
    disk.errorCount = 1;
    DiskRecordFacts record;
    record.recordId = "f81d4fae-7dec-4d0b-a765-00a0c91e6bf6";
    record.path = "/srv/" + std::string(4000, '\x01');
    for (int i = 0; i < 12; ++i) {
        record.facts.stableNames.push_back("by-id/" + std::string(300, '"'));
    }
    record.identity = {std::string(40, '\\'), std::string(20, '\xff'), std::string(8, '\x7f')};
    record.disk = &disk;
    // One write and nine verify sweeps for each of 100 passes make 1000 sweeps, the number that
    // the count of dropped ones is checked against.
    for (int16_t pass = 1; pass <= 100; ++pass) {
        record.sweeps.push_back(sweep(SweepKind::write, pass, 1000, true, 100, 200));
        for (int16_t r = 1; r <= 9; ++r) {
            record.sweeps.push_back(sweep(SweepKind::verify, pass, 1000, true, 200, 300));
        }
    }
    // Marked incomplete before it is copied to abortedIn, so that both tell of the same broken-off
    // sweep.
    record.sweeps.back().complete = false;
    record.result = DiskResult::aborted;
    record.abortedIn = record.sweeps.back();
    RunFacts run = runFacts();
    run.settings = {100, 0, 9};
    run.machine.hostName = std::string(300, '\x80');
    run.machine.vendor = std::string(300, '\n');

    const std::string line = recordLine(run, record);
    EXPECT_LE(line.size(), longestRecordLine);
    // Parsing throws on text that is not valid JSON, cut short or with bad UTF-8, and so fails the
    // test.
    const nlohmann::json json = nlohmann::json::parse(line);
    // How many sweeps fit is left open; what must hold is that kept and dropped add up to 1000 and
    // that both ends survive, pass 1 at the front and the incomplete sweep of pass 100 at the
    // back.
    const int64_t kept = static_cast<int64_t>(json["sweeps"].size());
    EXPECT_GE(kept, 2);
    EXPECT_EQ(json["sweeps_left_out"], 1000 - kept);
    EXPECT_EQ(json["sweeps"][0]["pass"], 1);
    EXPECT_EQ(json["sweeps"][kept - 1]["pass"], 100);
    EXPECT_EQ(json["sweeps"][kept - 1]["complete"], false);
    EXPECT_EQ(json["outcome"]["result"], "aborted");
    EXPECT_EQ(json["outcome"]["aborted_in"]["pass"], 100);
    // The plan is not shortened with the sweeps: all 100 patterns stay.
    EXPECT_EQ(json["plan"]["patterns"].size(), 100u);
}

}  // namespace
