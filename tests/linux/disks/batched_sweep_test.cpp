// Whole erase runs with the batched transfer of the sweeps and with the block
// loop, on the sim and on image files: the operator, the report and the disks
// must see no difference at all.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "disk_test_files.h"
#include "flow/main_flow.h"
#include "flow/program.h"
#include "pc/run_taking_disk.h"
#include "platform/linux/disks/disk_opener.h"
#include "platform/pc/faulty_disk.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"

namespace {

enum class Machine { simBlockLoop, simBatched, imagesBlockLoop, imagesBatched };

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
// Start asks and "j" confirms. The disks follow Start, after which the
// cursor wraps to the first setting.
std::string menuKeys(const RunCase& run) {
    std::string keys = std::string(static_cast<std::size_t>(run.fewerPasses), '-') + "\t\t" +
                       std::string(static_cast<std::size_t>(run.fewerVerifications), '-') + "\t\t";
    for (std::size_t d = 0; d < run.disks.size(); ++d) {
        keys += " \t";
    }
    keys += "\t\t\t\rj";
    return keys;
}

Outcome runOn(const RunCase& run, Machine machine, const ScratchFolder& folder) {
    const bool images = machine == Machine::imagesBlockLoop || machine == Machine::imagesBatched;
    const bool batched = machine == Machine::simBatched || machine == Machine::imagesBatched;
    SimPlatform sim;
    sim.fixSeed(5);
    sim.setDate(24, 12, 2026);
    sim.setTime(9, 30, 0);
    sim.diskService().setBlockRuns(batched);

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
            DiskSpec request;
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
    sim.onPoll = [&](SimPlatform& s) {
        if (s.pendingKeys() > 0) {
            return;
        }
        if (s.rowText(8).find(protocolQuestion) != std::string::npos) {
            s.pushKeys("j");
        } else if (s.rowText(3).find(progressLabel) != std::string::npos &&
                   s.rowText(5).find("abbrechen?") == std::string::npos) {
            outcome.screens.push_back(wholeScreen(s));
            if (++handOvers == run.abortAtHandOver) {
                s.pushKeys("\x1bj");
            }
        }
    };
    sim.pushKeys(menuKeys(run));
    {
        Program program(sim);
        const ProgramOutcome result = runProgram(program);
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

TEST_P(BatchedSweep, ShowsReportsAndWritesExactlyWhatTheBlockLoopDoes) {
    const RunCase& run = GetParam();
    const Outcome reference = runOn(run, Machine::simBlockLoop, folder);
    ASSERT_FALSE(reference.screens.empty());
    ASSERT_FALSE(reference.report.empty());
    for (Machine machine :
         {Machine::simBatched, Machine::imagesBlockLoop, Machine::imagesBatched}) {
        SCOPED_TRACE(static_cast<int>(machine));
        const Outcome outcome = runOn(run, machine, folder);
        EXPECT_EQ(outcome.result, reference.result);
        ASSERT_EQ(outcome.screens.size(), reference.screens.size());
        for (std::size_t i = 0; i < reference.screens.size(); ++i) {
            EXPECT_EQ(outcome.screens[i], reference.screens[i]) << "screen " << i;
        }
        EXPECT_EQ(outcome.report, reference.report);
        EXPECT_EQ(outcome.errorCounts, reference.errorCounts);
        EXPECT_EQ(outcome.errorPositions, reference.errorPositions);
        ASSERT_EQ(outcome.contents.size(), reference.contents.size());
        for (std::size_t d = 0; d < reference.contents.size(); ++d) {
            EXPECT_TRUE(outcome.contents[d] == reference.contents[d]) << "disk " << d;
        }
        const bool takesRuns = std::any_of(
            run.disks.begin(), run.disks.end(),
            [](const DiskCase& disk) { return disk.sectors >= 2 * 16384 / disk.sectorBytes; });
        if (machine != Machine::imagesBlockLoop && takesRuns) {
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

}  // namespace
