// Whole erase runs with the batched transfer of the sweeps, its runs started
// apart in time, and with the block loop, on the sim and on image files: the
// operator, the report and the disks must see no difference, but that an
// error line may show a hand-over later where runs are in flight. And runs
// that sweep every disk of a phase at once (--parallel): each disk must end
// as the run that sweeps the disks one after another leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "flow/main_flow.h"
#include "flow/program.h"
#include "linux/disks/disk_test_files.h"
#include "pc/run_taking_disk.h"
#include "platform/linux/disks/disk_opener.h"
#include "platform/pc/faulty_disk.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"
#include "report_lines.h"

namespace {

// Which drive with a run in flight is done first, on the sim.
using CompletionOrder = std::function<uint8_t(const std::vector<uint8_t>&)>;

// What a run is swept on, and how.
struct RunMachine {
    const char* name;
    bool images = false;
    // The disk service takes runs of blocks...
    bool batched = false;
    // ... and starts them apart in time.
    bool started = false;
    // Each phase sweeps every chosen disk at once.
    bool parallel = false;
    // Of the sim: which run comes done first; empty, the drives in turn.
    CompletionOrder order = {};
};

const RunMachine simBlockLoop{"sim, block loop"};

struct DiskCase {
    int64_t sectors;
    uint16_t sectorBytes = 512;
    DiskFaults faults = {};
    BiosMode mode = BiosMode::extended;
};

struct RunCase {
    std::string name;
    std::vector<DiskCase> disks;
    // The settings, changed from the defaults 4, 1 and 1 by "-" keys.
    int fewerPasses = 0;
    int fewerVerifications = 0;
    // 0: the run goes to its end; n: Esc and Ja at the n-th hand-over.
    int abortAtHandOver = 0;
    // Not empty: Esc and Ja at the first hand-over whose operation on row 3
    // begins so.
    std::string abortAtOperation = {};
};

void PrintTo(const RunCase& run, std::ostream* out) {
    *out << run.name;
}

// Everything the operator, the report and the disks show of a run.
struct Outcome {
    // The whole screen, characters and attributes, at every hand-over and at
    // the end.
    std::vector<std::string> screens;
    std::string report;
    std::vector<std::vector<uint8_t>> contents;
    std::vector<int32_t> errorCounts;
    std::vector<std::vector<int64_t>> errorPositions;
    // What the program tells the platform: started, erased, aborted, with
    // errors, and what became of the report.
    std::vector<int> result;
    // BIOS reads and writes of disk data, to see the batches at work.
    std::size_t blockTransfers = 0;
};

const std::string protocolQuestion = "Protokolldatei";
const std::string progressLabel = "Aktuelle Operation:";

std::string wholeScreen(const SimPlatform& sim) {
    std::string screen;
    for (int16_t row = 1; row <= screenRows; ++row) {
        for (int16_t column = 1; column <= screenColumns; ++column) {
            const Cell cell = sim.cell(row, column);
            screen += static_cast<char>(cell.character);
            screen += static_cast<char>(cell.attribute);
        }
    }
    return screen;
}

// Menu keys: Tab moves down, "-" decreases, Space chooses a disk, Enter on
// Start asks (and "j" typed after it confirms). The disks follow Start, after which the
// cursor wraps to the first setting. `only` >= 0 chooses that disk alone.
std::string menuKeys(const RunCase& run, int only = -1) {
    std::string keys = std::string(static_cast<std::size_t>(run.fewerPasses), '-') + "\t\t" +
                       std::string(static_cast<std::size_t>(run.fewerVerifications), '-') + "\t\t";
    for (std::size_t d = 0; d < run.disks.size(); ++d) {
        keys += only < 0 || static_cast<std::size_t>(only) == d ? " \t" : "\t";
    }
    keys += "\t\t\t\r";
    return keys;
}

Outcome runOn(const RunCase& run, const RunMachine& machine, const ScratchFolder& folder,
              int only = -1) {
    const bool images = machine.images;
    const bool batched = machine.batched;
    SimPlatform sim;
    sim.fixSeed(5);
    sim.setDate(24, 12, 2026);
    sim.setTime(9, 30, 0);
    sim.diskService().setMaxInFlight(machine.started ? maxRunsInFlight : batched ? 1 : 0);
    sim.finishedFirst = machine.order;

    std::vector<std::unique_ptr<SimDisk>> simDisks;
    std::vector<std::unique_ptr<DiskBackend>> layers;
    std::vector<std::string> paths;
    for (std::size_t d = 0; d < run.disks.size(); ++d) {
        const DiskCase& disk = run.disks[d];
        const std::string name = "disk" + std::to_string(d) + ".img";
        if (images) {
            paths.push_back(folder.file(name));
            ScratchFolder::writeBytes(
                paths.back(),
                std::vector<uint8_t>(static_cast<std::size_t>(disk.sectors) * disk.sectorBytes));
            DiskRequest request;
            request.path = paths.back();
            request.sectorSize = disk.sectorBytes;
            request.sectorSizeGiven = true;
            request.faults = disk.faults;
            request.mode = disk.mode;
            OpenedDisks opened = openDisks({request});
            EXPECT_EQ(opened.disks.size(), 1u);
            if (opened.disks.empty()) {
                return {};
            }
            layers.push_back(std::move(opened.disks[0]));
        } else {
            SimDiskConfig config;
            config.sectorCount = disk.sectors;
            config.bytesPerSector = disk.sectorBytes;
            config.identity = {name, "", "IMAGE"};
            config.mode = disk.mode;
            simDisks.push_back(std::make_unique<SimDisk>(config));
            DiskBackend* backend = simDisks.back().get();
            if (batched) {
                layers.push_back(std::make_unique<RunTakingDisk>(*simDisks.back()));
                backend = layers.back().get();
            }
            layers.push_back(std::make_unique<FaultyDisk>(*backend, disk.faults));
        }
        sim.addDisk(*layers.back());
    }

    Outcome outcome;
    int handOvers = 0;
    bool aborted = false;
    sim.onPoll = [&](SimPlatform& s) {
        if (s.pendingKeys() > 0) {
            return;
        }
        if (s.rowText(8).find(protocolQuestion) != std::string::npos) {
            s.pushKeys("j");
        } else if (s.rowText(3).find(progressLabel) != std::string::npos &&
                   s.rowText(5).find("abbrechen?") == std::string::npos) {
            outcome.screens.push_back(wholeScreen(s));
            const std::string& prefix = run.abortAtOperation;
            const bool due =
                ++handOvers == run.abortAtHandOver ||
                (!prefix.empty() && s.textAt(3, 23, static_cast<int16_t>(prefix.size())) == prefix);
            if (due && !aborted) {
                aborted = true;
                s.pushKeys("\x1bj");
            }
        }
    };
    sim.pushKeys(menuKeys(run, only));
    sim.typeAfterDiscard("j");
    ProgramPlan plan;
    if (machine.parallel) {
        sweepDisksTogether(plan);
    }
    {
        Program program(sim);
        const ProgramOutcome result = runProgram(program, plan);
        outcome.result = {result.started, result.erased, result.aborted, result.withErrors,
                          static_cast<int>(result.report)};
        for (int16_t d = 0; d < program.diskTable.diskCount; ++d) {
            const DiskRecord& record = program.diskTable.records[d];
            outcome.errorCounts.push_back(record.errorCount);
            outcome.errorPositions.emplace_back(std::begin(record.errorPositions),
                                                std::end(record.errorPositions));
        }
    }
    outcome.screens.push_back(wholeScreen(sim));
    outcome.report = sim.files()["KEHRWERK.LOG"];
    for (const SimBiosCall& call : sim.biosCalls()) {
        const uint8_t function = highByte(call.in.ax);
        outcome.blockTransfers +=
            function == 0x02 || function == 0x03 || function == 0x42 || function == 0x43;
    }
    layers.clear();  // closes the images, flushing them
    for (std::size_t d = 0; d < run.disks.size(); ++d) {
        outcome.contents.push_back(images ? ScratchFolder::readBytes(paths[d])
                                          : simDisks[d]->sectors(0, run.disks[d].sectors));
    }
    return outcome;
}

class BatchedSweep : public ::testing::TestWithParam<RunCase> {
  protected:
    ScratchFolder folder;
};

// Whether `screen` is the block loop's screen at the same hand-over (`due`),
// but for error rows that may still be as at the hand-over before.
bool sameButForLateErrors(const std::string& screen, const std::string& due,
                          const std::string* before) {
    constexpr std::size_t rowBytes = 2 * screenColumns;
    for (int16_t row = 1; row <= screenRows; ++row) {
        const std::size_t at = static_cast<std::size_t>(row - 1) * rowBytes;
        if (screen.compare(at, rowBytes, due, at, rowBytes) == 0) {
            continue;
        }
        // Disk d's errors are on row 3d + 16.
        const bool errorRow = row >= 16 && (row - 16) % 3 == 0;
        if (!errorRow || before == nullptr ||
            screen.compare(at, rowBytes, *before, at, rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

TEST_P(BatchedSweep, ShowsReportsAndWritesExactlyWhatTheBlockLoopDoes) {
    const RunCase& run = GetParam();
    const Outcome reference = runOn(run, simBlockLoop, folder);
    ASSERT_FALSE(reference.screens.empty());
    ASSERT_FALSE(reference.report.empty());
    const RunMachine machines[] = {
        {"sim, batched", false, true},
        {"sim, runs started apart", false, true, true},
        {"images, block loop", true},
        {"images, runs started apart", true, true, true},
    };
    for (const RunMachine& machine : machines) {
        SCOPED_TRACE(machine.name);
        const Outcome outcome = runOn(run, machine, folder);
        EXPECT_EQ(outcome.result, reference.result);
        ASSERT_EQ(outcome.screens.size(), reference.screens.size());
        for (std::size_t i = 0; i + 1 < reference.screens.size(); ++i) {
            if (machine.started) {
                EXPECT_TRUE(sameButForLateErrors(outcome.screens[i], reference.screens[i],
                                                 i > 0 ? &reference.screens[i - 1] : nullptr))
                    << "screen " << i;
            } else {
                EXPECT_EQ(outcome.screens[i], reference.screens[i]) << "screen " << i;
            }
        }
        EXPECT_EQ(outcome.screens.back(), reference.screens.back()) << "the final screen";
        EXPECT_EQ(outcome.report, reference.report);
        EXPECT_EQ(outcome.errorCounts, reference.errorCounts);
        EXPECT_EQ(outcome.errorPositions, reference.errorPositions);
        ASSERT_EQ(outcome.contents.size(), reference.contents.size());
        for (std::size_t d = 0; d < reference.contents.size(); ++d) {
            EXPECT_TRUE(outcome.contents[d] == reference.contents[d]) << "disk " << d;
        }
        const bool takesRuns = std::any_of(
            run.disks.begin(), run.disks.end(),
            [](const DiskCase& disk) { return disk.sectors >= 2 * blockBytes / disk.sectorBytes; });
        if (machine.batched && takesRuns) {
            EXPECT_LT(outcome.blockTransfers, reference.blockTransfers) << "no run was batched";
        }
    }
}

// 310 whole blocks and a tail: runs of 2, 300 and 8 blocks in each sweep.
constexpr int64_t blocks = 310;
constexpr int64_t wholeDisk = blocks * 32 + 7;

const RunCase cases[] = {
    {"DefaultRun", {{wholeDisk}}},
    // The hand-overs of the first sweep come before blocks 2 and 302 and at
    // its end; the third sweep is the first verification.
    {"AbortInAWriteSweep", {{wholeDisk}}, 0, 0, 2},
    {"AbortAtTheEndOfASweep", {{wholeDisk}}, 0, 0, 3},
    {"AbortInAVerifySweep", {{wholeDisk}}, 0, 0, 8},
    {"FaultsInsideRunsAndTheTail",
     {{wholeDisk,
       512,
       {.failWrite = {{3000, 3000}},
        .failRead = {{5000, 5001}},
        .corrupt = {{7000, 7000}, {9925, 9925}}}}}},
    {"MoreThanTenErrors",
     {{wholeDisk, 512, {.failWrite = {{1000, 1400}}, .corrupt = {{8000, 8300}}}}}},
    {"FaultsOnTheSecondOfTwoDisks",
     {{100 * 32}, {wholeDisk, 512, {.failRead = {{64, 64}}, .corrupt = {{9600, 9631}}}}},
     1},
    {"KibibyteSectors", {{blocks * 16 + 3, 1024, {.corrupt = {{2000, 2000}}}}}},
    {"FourKibibyteSectors", {{blocks * 4 + 1, 4096, {.failRead = {{700, 700}}}}}, 2, 0},
    {"SmallerThanOneRun", {{100 * 32 + 5, 512, {.corrupt = {{1500, 1500}}}}}},
    {"SmallerThanOneBlock", {{20}}},
    // Without the extended drive parameters the sweeps address the disk by
    // cylinder, head and sector; its runs still go by sector number.
    {"ADiskWithoutDriveParameters",
     {{wholeDisk, 512, {.corrupt = {{4000, 4000}}}, BiosMode::extendedWithoutParameters}}},
    {"OnlyWrites", {{wholeDisk, 512, {.failWrite = {{320, 320}}}}}, 0, 1},
};

std::string caseName(const ::testing::TestParamInfo<RunCase>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Runs, BatchedSweep, ::testing::ValuesIn(cases), caseName);

// Each disk's record in a report: its lines from "Details Festplatte" on.
std::vector<std::vector<std::string>> diskRecords(const std::string& report) {
    std::vector<std::vector<std::string>> records;
    bool inRecord = false;
    for (const std::string& line : reportLines(report)) {
        if (line.rfind("Details Festplatte", 0) == 0) {
            records.emplace_back();
            inRecord = true;
        }
        inRecord = inRecord && !line.empty();
        if (inRecord) {
            records.back().push_back(line);
        }
    }
    return records;
}

class ParallelSweep : public ::testing::TestWithParam<RunCase> {
  protected:
    ScratchFolder folder;
};

TEST_P(ParallelSweep, LeavesEveryDiskAsTheRunOfOneDiskAfterAnotherDoes) {
    const RunCase& run = GetParam();
    const bool aborts = !run.abortAtOperation.empty();
    const Outcome inTurn = runOn(run, simBlockLoop, folder);
    // An abort stops every disk after the block that was due on it: as if
    // each had been swept alone and stopped at the same hand-over.
    std::vector<Outcome> alone;
    for (std::size_t d = 0; aborts && d < run.disks.size(); ++d) {
        alone.push_back(runOn(run, simBlockLoop, folder, static_cast<int>(d)));
    }
    const RunMachine machines[] = {
        {"sim, drives in turn", false, true, true, true},
        {"sim, highest drive first", false, true, true, true,
         [](const std::vector<uint8_t>& drives) { return drives.back(); }},
        {"sim, lowest drive first", false, true, true, true,
         [](const std::vector<uint8_t>& drives) { return drives.front(); }},
        {"images", true, true, true, true},
        // Without runs apart, one disk after another.
        {"sim, without runs started apart", false, true, false, true},
    };
    for (const RunMachine& machine : machines) {
        SCOPED_TRACE(machine.name);
        const Outcome outcome = runOn(run, machine, folder);
        const bool together = machine.started;
        const std::vector<std::vector<std::string>> records = diskRecords(outcome.report);
        ASSERT_EQ(records.size(), run.disks.size());
        for (std::size_t d = 0; d < run.disks.size(); ++d) {
            SCOPED_TRACE(d);
            const Outcome& reference = aborts && together ? alone[d] : inTurn;
            const std::size_t r = aborts && together ? 0 : d;
            EXPECT_TRUE(outcome.contents[d] == reference.contents[d]);
            EXPECT_EQ(outcome.errorCounts[d], reference.errorCounts[d]);
            EXPECT_EQ(outcome.errorPositions[d], reference.errorPositions[d]);
            EXPECT_EQ(records[d], diskRecords(reference.report).at(r));
        }
        if (!aborts || !together) {
            // The report keeps its form, line for line; the screen ends the same.
            EXPECT_EQ(outcome.report, inTurn.report);
            EXPECT_EQ(outcome.result, inTurn.result);
            EXPECT_EQ(outcome.screens.back(), inTurn.screens.back());
            continue;
        }
        // The operation row 3 showed over every disk, and the lowest
        // position they reached: three blocks each.
        int64_t lowest = -1;
        for (const DiskCase& disk : run.disks) {
            const int64_t reached = 3 * blockBytes / disk.sectorBytes;
            lowest = lowest < 0 ? reached : std::min(lowest, reached);
        }
        const std::vector<std::string> lines = reportLines(outcome.report);
        const std::string abortLine = "Abbruch bei Operation: " + run.abortAtOperation + " auf " +
                                      std::to_string(run.disks.size()) +
                                      " Disks LBA-Pos.= " + std::to_string(lowest) + " ";
        EXPECT_NE(std::find(lines.begin(), lines.end(), abortLine), lines.end()) << abortLine;
        EXPECT_EQ(outcome.result, inTurn.result);
    }
}

// An abort comes at the first hand-over of the operation named, which
// row 3 shows whole.
const RunCase parallelCases[] = {
    {"DisksOfDifferentSizes", {{wholeDisk}, {100 * 32 + 5}, {20}}},
    {"FaultsOnOneDisk",
     {{wholeDisk},
      {wholeDisk,
       512,
       {.failWrite = {{3000, 3000}},
        .failRead = {{5000, 5001}},
        .corrupt = {{7000, 7000}, {9925, 9925}},
        .failReset = true}}}},
    {"SectorSizes",
     {{blocks * 16 + 3, 1024, {.corrupt = {{2000, 2000}}}},
      {blocks * 4 + 1, 4096, {.failRead = {{700, 700}}}},
      {wholeDisk}},
     2},
    // Runs go by sector number without the drive parameters; a disk with
    // only the cylinder/head/sector functions takes none and goes block by
    // block among the others.
    {"DisksWithoutDriveParameters",
     {{wholeDisk, 512, {.corrupt = {{4000, 4000}}}, BiosMode::extendedWithoutParameters},
      {wholeDisk, 512, {.failWrite = {{100, 100}}}, BiosMode::chsOnly},
      {wholeDisk}},
     1},
    {"AbortInAWriteSweep",
     {{wholeDisk}, {blocks * 4 + 1, 4096}, {wholeDisk, 512, {.failWrite = {{70, 70}}}}},
     0,
     0,
     0,
     "Schreiben (rand) 2/4"},
    {"AbortInAVerifySweep",
     {{wholeDisk, 512, {.corrupt = {{10, 10}}}}, {blocks * 16 + 3, 1024}},
     0,
     0,
     0,
     "Pr\x81"
     "fen 1/1 nach Schr. 3/4 (letztXOR)"},
};

INSTANTIATE_TEST_SUITE_P(Runs, ParallelSweep, ::testing::ValuesIn(parallelCases), caseName);

}  // namespace
