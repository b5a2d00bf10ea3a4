// Sweeps on a machine that starts runs apart in time: one disk with its next
// run started while the last completes, and every disk of a phase at once.
// The sim chooses which run comes done first; the references are the same
// sweeps on a machine that moves each run as it is handed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/disk_sweep.h"
#include "engine/sweep_machine.h"
#include "engine/sweeps.h"
#include "engine/sweeps_together.h"
#include "pc/run_taking_disk.h"
#include "platform/pc/faulty_disk.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"

namespace {

struct DiskCase {
    int64_t sectors;
    uint16_t sectorBytes = 512;
    DiskFaults faults = {};
};

// Tells of each flush of the disk beneath, before it comes.
class WatchedDisk final : public ForwardingDisk {
  public:
    WatchedDisk(DiskBackend& inner, std::function<void()> onFlush)
        : ForwardingDisk(inner), onFlush_(std::move(onFlush)) {}
    uint8_t flush() override {
        onFlush_();
        return ForwardingDisk::flush();
    }

  private:
    std::function<void()> onFlush_;
};

// Which drive with a run in flight is done first.
using CompletionOrder = std::function<uint8_t(const std::vector<uint8_t>&)>;

// The sim's own order: the drives take turns.
const CompletionOrder inTurn = {};
const CompletionOrder highestDriveFirst = [](const std::vector<uint8_t>& drives) {
    return drives.back();
};
const CompletionOrder lowestDriveFirst = [](const std::vector<uint8_t>& drives) {
    return drives.front();
};
// A fixed sequence that looks random.
CompletionOrder scrambled() {
    auto state = std::make_shared<uint32_t>(12345);
    return [state](const std::vector<uint8_t>& drives) {
        *state = *state * 1103515245u + 12345u;
        return drives[(*state >> 16) % drives.size()];
    };
}

// The passes over the disks of a case, with every disk chosen: on a machine
// that starts runs apart in time or one that moves each run at once, each
// phase swept by `phase`.
class TestRun {
  public:
    TestRun(const std::vector<DiskCase>& disks, bool startedRuns, PhaseSweep phase = sweepInTurn,
            CompletionOrder order = inTurn)
        : phase_(phase) {
        sim.fixSeed(3);
        sim.diskService().setMaxInFlight(startedRuns ? maxRunsInFlight : 1);
        sim.finishedFirst = std::move(order);
        for (std::size_t i = 0; i < disks.size(); ++i) {
            const auto drive = static_cast<uint8_t>(firstHardDisk + i);
            SimDiskConfig config;
            config.sectorCount = disks[i].sectors;
            config.bytesPerSector = disks[i].sectorBytes;
            config.fillByte = 0x77;
            simDisks.push_back(std::make_unique<SimDisk>(config));
            runTaking_.push_back(std::make_unique<RunTakingDisk>(*simDisks.back()));
            faulty_.push_back(std::make_unique<FaultyDisk>(*runTaking_.back(), disks[i].faults));
            inFlightAtFlush.emplace_back();
            watched_.push_back(std::make_unique<WatchedDisk>(*faulty_.back(), [this, drive, i] {
                inFlightAtFlush[i].push_back(sim.diskService().runsInFlight(drive));
            }));
            sim.addDisk(*watched_.back());
        }
        scanDisks(sim, sim, machine.bank.scanBuffers(), machine.table);
        for (int16_t d = 0; d < machine.table.diskCount; ++d) {
            machine.table.records[d].selected = true;
        }
        for (auto& disk : simDisks) {
            disk->clearAccesses();
        }
    }

    SweepOutcome run(const EraseSettings& settings) {
        return runPasses(machine.tools, machine.pass, machine.table, settings, machine.progress,
                         phase_);
    }

    // The errors the operator was shown of disk d, in order.
    std::vector<SeenError> errorsOf(int16_t d) const {
        std::vector<SeenError> result;
        for (const SeenError& e : seen.errors()) {
            if (e.d == d) {
                result.push_back(e);
            }
        }
        return result;
    }

    // For each error shown, how many hand-overs came before it.
    std::vector<std::size_t> handOversBeforeErrors() const {
        std::vector<std::size_t> result;
        std::size_t handOvers = 0;
        for (const SeenCall& call : seen.calls) {
            if (call.kind == SeenCall::Kind::handOver) {
                ++handOvers;
            } else if (call.kind != SeenCall::Kind::operation) {
                result.push_back(handOvers);
            }
        }
        return result;
    }

    SweepMachine machine;
    SimPlatform& sim = machine.sim;
    RecordingOperator& seen = machine.seen;
    std::vector<std::unique_ptr<SimDisk>> simDisks;
    // For each disk, the runs of its drive in flight at each of its flushes.
    std::vector<std::vector<int16_t>> inFlightAtFlush;

  private:
    PhaseSweep phase_;
    std::vector<std::unique_ptr<RunTakingDisk>> runTaking_;
    std::vector<std::unique_ptr<FaultyDisk>> faulty_;
    std::vector<std::unique_ptr<WatchedDisk>> watched_;
};

// 700 whole blocks and a tail: stretches of 2, 300, 300 and 98 blocks.
constexpr int64_t longDisk = 700 * 32 + 9;

// The sector after the last one a disk was asked to write or read.
int64_t reached(const SimDisk& disk) {
    int64_t end = 0;
    for (const SimDiskAccess& a : disk.accesses()) {
        end = std::max(end, a.first + a.count);
    }
    return end;
}

TEST(RunsInFlight, TheNextRunStartsRightAfterItsHandOverAndNothingBefore) {
    TestRun pipelined({{longDisk}}, true);
    struct AtHandOver {
        int64_t position;
        int64_t reached;
        int16_t inFlight;
        bool sweepEnd;
    };
    std::vector<AtHandOver> seen;
    pipelined.seen.onHandOver = [&] {
        const HandOver& h = pipelined.seen.handOvers.back().progress;
        seen.push_back({h.position, reached(*pipelined.simDisks[0]),
                        pipelined.sim.diskService().runsInFlight(0x80), h.sweepEnd});
        pipelined.simDisks[0]->clearAccesses();
    };
    pipelined.run({1, 0, 1});

    ASSERT_EQ(seen.size(), 8u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        // Nothing beyond the hand-over was touched before it.
        EXPECT_LE(seen[i].reached, seen[i].position);
        // While the operator is shown the figures, the disk moves the run
        // before: the queue never drains inside a sweep.
        EXPECT_EQ(seen[i].inFlight, seen[i].sweepEnd ? 0 : 1);
    }
    // Each write run went to the disk as it started: at every hand-over of
    // the write sweep the disk has been given everything before it.
    EXPECT_EQ(seen[0].reached, 2 * 32);
    EXPECT_EQ(seen[1].reached, 302 * 32);
    EXPECT_EQ(seen[2].reached, 602 * 32);
    // The flush came once nothing was in flight.
    EXPECT_EQ(pipelined.inFlightAtFlush[0], std::vector<int16_t>{0});
    EXPECT_TRUE(pipelined.simDisks[0]->holdsOnly(0x00));
}

TEST(RunsInFlight, ErrorsKeepTheBlockLoopsOrderAndComeAHandOverLaterAtMost) {
    const DiskFaults faults{.failWrite = {{40, 40}, {9000, 9001}},
                            .failRead = {{12000, 12000}},
                            .corrupt = {{20000, 20000}, {700 * 32 + 3, 700 * 32 + 3}},
                            .failReset = true};
    TestRun reference({{longDisk, 512, faults}}, false);
    TestRun pipelined({{longDisk, 512, faults}}, true);
    const SweepOutcome a = reference.run({2, 0, 2});
    const SweepOutcome b = pipelined.run({2, 0, 2});

    EXPECT_EQ(pipelined.seen.errors(), reference.seen.errors());
    ASSERT_GE(pipelined.seen.errors().size(), 20u);
    const std::vector<std::size_t> late = pipelined.handOversBeforeErrors();
    const std::vector<std::size_t> due = reference.handOversBeforeErrors();
    ASSERT_EQ(late.size(), due.size());
    bool someLater = false;
    for (std::size_t i = 0; i < due.size(); ++i) {
        EXPECT_GE(late[i], due[i]) << "error " << i;
        EXPECT_LE(late[i], due[i] + 1) << "error " << i;
        someLater = someLater || late[i] > due[i];
    }
    EXPECT_TRUE(someLater) << "no run was in flight at a hand-over";
    const DiskRecord& x = reference.machine.table.records[0];
    const DiskRecord& y = pipelined.machine.table.records[0];
    EXPECT_EQ(y.errorCount, x.errorCount);
    EXPECT_TRUE(std::equal(std::begin(x.errorPositions), std::end(x.errorPositions),
                           std::begin(y.errorPositions)));
    EXPECT_EQ(pipelined.simDisks[0]->resets(), reference.simDisks[0]->resets());
    EXPECT_EQ(pipelined.simDisks[0]->sectors(0, longDisk),
              reference.simDisks[0]->sectors(0, longDisk));
    EXPECT_EQ(b.aborted, a.aborted);
    // The hand-overs themselves are the same.
    ASSERT_EQ(pipelined.seen.handOvers.size(), reference.seen.handOvers.size());
    for (std::size_t i = 0; i < reference.seen.handOvers.size(); ++i) {
        EXPECT_EQ(pipelined.seen.handOvers[i].progress.position,
                  reference.seen.handOvers[i].progress.position);
        EXPECT_EQ(pipelined.seen.handOvers[i].progress.bytesDone,
                  reference.seen.handOvers[i].progress.bytesDone);
    }
}

TEST(RunsInFlight, AStopFinishesWhatIsInFlightThenMovesOnlyTheBlockThatWasDue) {
    // A write fails in the run in flight at the second hand-over, a read in
    // the one in flight at the fifth, the first of the verify sweep's.
    const DiskFaults faults{.failWrite = {{100, 100}}, .failRead = {{70, 70}}};
    for (std::size_t stopAt : {1u, 2u, 3u, 5u, 6u}) {
        SCOPED_TRACE(stopAt);
        TestRun reference({{longDisk, 512, faults}}, false);
        TestRun pipelined({{longDisk, 512, faults}}, true);
        reference.seen.stopAtHandOver = stopAt;
        pipelined.seen.stopAtHandOver = stopAt;
        const SweepOutcome a = reference.run({1, 0, 1});
        const SweepOutcome b = pipelined.run({1, 0, 1});

        EXPECT_TRUE(b.aborted);
        EXPECT_EQ(b.position, a.position);
        EXPECT_EQ(b.operation, a.operation);
        EXPECT_EQ(pipelined.seen.errors(), reference.seen.errors());
        EXPECT_EQ(reached(*pipelined.simDisks[0]), reached(*reference.simDisks[0]));
        EXPECT_EQ(pipelined.simDisks[0]->sectors(0, longDisk),
                  reference.simDisks[0]->sectors(0, longDisk));
        for (int16_t inFlight : pipelined.inFlightAtFlush[0]) {
            EXPECT_EQ(inFlight, 0);
        }
        EXPECT_EQ(pipelined.inFlightAtFlush[0].size(), reference.inFlightAtFlush[0].size());
        EXPECT_EQ(pipelined.sim.diskService().runsInFlight(0x80), 0);
    }
}

TEST(RunsInFlight, ThePatternBuffersNeverChangeUnderARunInFlight) {
    // The sim sees such a change: here one made on purpose.
    {
        TestRun run({{longDisk}}, true);
        BlockRun started;
        started.direction = TransferDirection::write;
        started.driveNumber = 0x80;
        started.blockSectors = 32;
        started.blockCount = 2;
        started.blockBuffers[0] = started.blockBuffers[1] = run.machine.bank.buffers[3];
        ASSERT_TRUE(run.sim.runner()->start(started));
        run.sim.fillFar(run.machine.bank.buffers[3], 0, 16);
        EXPECT_EQ(run.sim.changesInFlight(), 1);
        run.sim.runner()->finish(0x80);
    }
    for (const PhaseSweep phase : {sweepInTurn, sweepTogether}) {
        TestRun run({{longDisk}, {300 * 32}, {400 * 4 + 3, 4096}}, true, phase);
        run.run({3, 1, 2});
        EXPECT_EQ(run.sim.changesInFlight(), 0);
        // Together, the sweeps waited for whichever disk was done.
        EXPECT_EQ(run.sim.awaitedDrives().size() > 10, phase == sweepTogether);
    }
}

// Three disks of different sizes and sector sizes, one of them failing and
// misreading, one smaller than a block.
const std::vector<DiskCase> mixedDisks = {
    {longDisk,
     512,
     {.failWrite = {{3000, 3000}}, .failRead = {{11000, 11001}}, .corrupt = {{64, 64}}}},
    {20},
    {400 * 4 + 3, 4096, {.corrupt = {{1000, 1000}}}},
    {310 * 31 + 5, 520},
};

TEST(SweepsTogether, EveryDiskIsSweptAsByItselfWhicheverRunComesDoneFirst) {
    TestRun reference(mixedDisks, false);
    reference.run({3, 1, 2});
    for (const CompletionOrder& order :
         {inTurn, highestDriveFirst, lowestDriveFirst, scrambled()}) {
        TestRun together(mixedDisks, true, sweepTogether, order);
        const SweepOutcome outcome = together.run({3, 1, 2});
        EXPECT_FALSE(outcome.aborted);
        EXPECT_DOUBLE_EQ(together.machine.progress.bytesBase, together.machine.progress.totalBytes);
        for (int16_t d = 0; d < 4; ++d) {
            SCOPED_TRACE(d);
            const DiskRecord& x = reference.machine.table.records[d];
            const DiskRecord& y = together.machine.table.records[d];
            EXPECT_EQ(together.errorsOf(d), reference.errorsOf(d));
            EXPECT_EQ(y.errorCount, x.errorCount);
            EXPECT_TRUE(std::equal(std::begin(x.errorPositions), std::end(x.errorPositions),
                                   std::begin(y.errorPositions)));
            EXPECT_EQ(together.simDisks[d]->sectors(0, mixedDisks[d].sectors),
                      reference.simDisks[d]->sectors(0, mixedDisks[d].sectors));
            EXPECT_EQ(together.simDisks[d]->resets(), reference.simDisks[d]->resets());
            // Three write sweeps, each flushed once nothing was in flight.
            EXPECT_EQ(together.inFlightAtFlush[d], (std::vector<int16_t>{0, 0, 0}));
        }
    }
}

TEST(SweepsTogether, APhaseShowsItsDisksAndHandsOverTheLeastAdvancedWithEveryDisksBytes) {
    // 5 and 3 whole blocks, written once: each disk's first run, then the
    // hand-overs in turn as their runs come done.
    TestRun together({{160}, {96}}, true, sweepTogether);
    together.run({1, 0, 0});
    SweepOperation both = writing(1, 1, Pattern::zeros, 0);
    both.diskCount = 2;
    EXPECT_EQ(together.seen.operations(),
              (std::vector<SweepOperation>{both, writing(1, 1, Pattern::zeros, 0x81)}));
    struct Seen {
        int64_t position;
        int64_t sectorCount;
        double bytesDone;
        bool sweepEnd;
        uint16_t driveNumber;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> handOvers;
    for (const SeenHandOver& h : together.seen.handOvers) {
        handOvers.push_back({h.progress.position, h.progress.sectorCount, h.progress.bytesDone,
                             h.progress.sweepEnd, h.progress.driveNumber});
        EXPECT_DOUBLE_EQ(h.progress.totalBytes, 256 * 512.0);
    }
    EXPECT_EQ(handOvers, (std::vector<Seen>{
                             // 80h before its block 2, the least advanced.
                             {64, 160, 128 * 512.0, false, 0x80},
                             // 81h before its block 2: 80h has started its
                             // last run and is ahead.
                             {64, 96, 224 * 512.0, false, 0x81},
                             // 81h moved its last block at once; 80h's run
                             // is done first, and it ends; 81h ends alone.
                             {160, 160, 256 * 512.0, true, 0x80},
                             {96, 96, 256 * 512.0, true, 0x81},
                         }));
}

TEST(SweepsTogether, AStopAtAnyHandOverStopsEveryDiskAfterTheBlockThatWasDueOnIt) {
    const std::vector<std::vector<DiskCase>> diskSets = {
        {{longDisk}, {400 * 4 + 3, 4096}, {100 * 32}},
        // The first disk has no whole block: its sweep ends at the first
        // hand-over of each phase, when the others must have begun.
        {{20}, {longDisk}, {100 * 32}},
    };
    for (std::size_t set = 0; set < diskSets.size(); ++set) {
        SCOPED_TRACE(set);
        const std::vector<DiskCase>& disks = diskSets[set];
        for (std::size_t stopAt : {1u, 2u, 4u, 7u, 12u, 15u}) {
            SCOPED_TRACE(stopAt);
            TestRun together(disks, true, sweepTogether, scrambled());
            together.seen.stopAtHandOver = stopAt;
            SweepOperation shown;
            together.seen.onHandOver = [&] { shown = together.seen.lastOperation; };
            const SweepOutcome outcome = together.run({2, 0, 1});
            ASSERT_TRUE(outcome.aborted);
            // What row 3 showed, and nothing shown after the stop.
            EXPECT_EQ(outcome.operation, shown);
            EXPECT_EQ(together.seen.calls.back().kind, SeenCall::Kind::handOver);
            std::vector<int64_t> positions;
            for (std::size_t d = 0; d < disks.size(); ++d) {
                SCOPED_TRACE(d);
                // The sweep of the phase went on to a block's end, every block
                // before it moved once and none after it.
                std::vector<SimDiskAccess> sweep;
                for (const SimDiskAccess& a : together.simDisks[d]->accesses()) {
                    if (a.first == 0) {
                        sweep.clear();
                    }
                    sweep.push_back(a);
                }
                std::sort(sweep.begin(), sweep.end(),
                          [](const SimDiskAccess& a, const SimDiskAccess& b) {
                              return a.first < b.first;
                          });
                int64_t end = 0;
                for (const SimDiskAccess& a : sweep) {
                    EXPECT_EQ(a.first, end);
                    end = a.first + a.count;
                }
                // The due block follows a hand-over, before block 2, 302, ...
                const int64_t blocks = end / (blockBytes / disks[d].sectorBytes);
                EXPECT_TRUE(end == disks[d].sectors || (blocks - 3) % 300 == 0) << end;
                positions.push_back(end);
                // Every write sweep begun was flushed, with nothing in flight.
                std::size_t writeSweeps = 0;
                for (const SimDiskAccess& a : together.simDisks[d]->accesses()) {
                    writeSweeps += a.first == 0 && a.kind == SimDiskAccess::Kind::write;
                }
                EXPECT_EQ(together.inFlightAtFlush[d].size(), writeSweeps);
                EXPECT_EQ(together.sim.diskService().runsInFlight(
                              static_cast<uint8_t>(firstHardDisk + d)),
                          0);
                for (int16_t inFlight : together.inFlightAtFlush[d]) {
                    EXPECT_EQ(inFlight, 0);
                }
            }
            // The position of the disk furthest behind of those at work: no disk
            // still at work stopped before it.
            EXPECT_NE(std::find(positions.begin(), positions.end(), outcome.position),
                      positions.end());
            for (std::size_t d = 0; d < disks.size(); ++d) {
                if (positions[d] < disks[d].sectors) {
                    EXPECT_LE(outcome.position, positions[d]) << d;
                }
            }
            if (outcome.operation.diskCount == 3) {
                EXPECT_EQ(outcome.position, *std::min_element(positions.begin(), positions.end()));
            }
        }
    }
}

TEST(SweepsTogether, AFailingDiskKeepsTheOthersRunsInFlightWhileItsBlocksGoOneByOne) {
    TestRun together({{longDisk, 512, {.failWrite = {{0, longDisk - 1}}}}, {longDisk}}, true,
                     sweepTogether);
    std::vector<int16_t> othersInFlight;
    together.sim.answerBios = [&](uint8_t interrupt, const BiosRegisters& in, BiosRegisters&) {
        if (interrupt == diskInterrupt && lowByte(in.dx) == 0x80 && highByte(in.ax) == 0x43) {
            othersInFlight.push_back(together.sim.diskService().runsInFlight(0x81));
        }
        return false;
    };
    together.run({1, 0, 0});
    // Each failed block is tried again sector by sector: 33 writes.
    ASSERT_EQ(othersInFlight.size(), 700u * 33 + 1 + 9);
    // In the sim's order of turns, the other disk outlasts all of them; it
    // never runs dry meanwhile.
    EXPECT_EQ(std::count(othersInFlight.begin(), othersInFlight.end(), 0), 0);
    EXPECT_EQ(together.machine.table.records[0].errorCount, 701);
    EXPECT_TRUE(together.simDisks[1]->holdsOnly(0x00));
}

TEST(FirstWrites, ADiskVetoedRightBeforeItsFirstWriteIsNeverTouchedAndLeavesTheTotal) {
    const std::vector<DiskCase> disks = {{longDisk}, {300 * 32 + 7}, {400 * 4 + 3, 4096}};
    const struct {
        const char* name;
        bool startedRuns;
        PhaseSweep phase;
        std::vector<uint8_t> vetoed;
        DiskVeto veto;
        // The questions asked by the first hand-over (0: none came): in
        // turn, a disk is asked once the disks before it have been written;
        // together, every disk before any is written.
        std::size_t askedByFirstHandOver;
        // The drive of the first operation shown; 0: over both disks left.
        uint16_t firstShownDrive;
    } cases[] = {
        {"in turn", false, sweepInTurn, {0x81}, DiskVeto::inUse, 1, 0x80},
        {"in turn, the first disk", true, sweepInTurn, {0x80}, DiskVeto::replaced, 2, 0x81},
        {"together", true, sweepTogether, {0x81}, DiskVeto::inUse, 3, 0},
        {"together, one left", true, sweepTogether, {0x80, 0x82}, DiskVeto::replaced, 3, 0x81},
        {"together, none left", true, sweepTogether, {0x80, 0x81, 0x82}, DiskVeto::inUse, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun run(disks, c.startedRuns, c.phase);
        for (const uint8_t drive : c.vetoed) {
            run.sim.vetoErase(drive, c.veto);
        }
        std::vector<std::size_t> askedAtHandOvers;
        run.seen.onHandOver = [&] { askedAtHandOvers.push_back(run.sim.eraseQuestions().size()); };
        run.sim.clearBiosCalls();
        EXPECT_FALSE(run.run({2, 0, 1}).aborted);

        // Each disk was asked once, at its first write only.
        EXPECT_EQ(run.sim.eraseQuestions(), (std::vector<uint8_t>{0x80, 0x81, 0x82}));
        const std::vector<SweepOperation> shown = run.seen.operations();
        if (c.askedByFirstHandOver == 0) {
            EXPECT_TRUE(askedAtHandOvers.empty());
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_FALSE(askedAtHandOvers.empty());
            EXPECT_EQ(askedAtHandOvers.front(), c.askedByFirstHandOver);
            SweepOperation first = writing(1, 2, Pattern::ones, c.firstShownDrive);
            first.diskCount = c.firstShownDrive == 0 ? 2 : 1;
            EXPECT_EQ(shown.front(), first);
        }
        double erasedBytes = 0;
        for (int16_t d = 0; d < 3; ++d) {
            SCOPED_TRACE(d);
            const auto drive = static_cast<uint8_t>(firstHardDisk + d);
            const bool vetoed =
                std::find(c.vetoed.begin(), c.vetoed.end(), drive) != c.vetoed.end();
            const SimDisk& disk = *run.simDisks[static_cast<std::size_t>(d)];
            EXPECT_EQ(run.machine.table.records[d].notErased, vetoed ? c.veto : DiskVeto::none);
            EXPECT_EQ(disk.released(), vetoed);
            if (!vetoed) {
                EXPECT_TRUE(disk.holdsOnly(0x00));
                erasedBytes += static_cast<double>(disk.sectorCount() * disk.bytesPerSector());
                continue;
            }
            EXPECT_TRUE(disk.holdsOnly(0x77));
            EXPECT_TRUE(disk.accesses().empty());
            EXPECT_TRUE(disk.flushes().empty());
            for (const SimBiosCall& call : run.sim.biosCalls()) {
                EXPECT_FALSE(call.interrupt == diskInterrupt && lowByte(call.in.dx) == drive);
            }
        }
        // Two write sweeps and two verify sweeps of each disk erased: the
        // lower bar ends full, and every hand-over once all were asked
        // counts towards that total.
        const ByteProgress& progress = run.machine.progress;
        EXPECT_DOUBLE_EQ(progress.totalBytes, 4 * erasedBytes);
        EXPECT_DOUBLE_EQ(progress.bytesBase, progress.totalBytes);
        for (std::size_t i = 0; i < askedAtHandOvers.size(); ++i) {
            if (askedAtHandOvers[i] == 3) {
                EXPECT_DOUBLE_EQ(run.seen.handOvers[i].progress.totalBytes, progress.totalBytes);
            }
        }
    }
}

TEST(SweepsTogether, AMachineWithoutRunsApartSweepsEachPhaseDiskAfterDisk) {
    TestRun inTurnRun(mixedDisks, false);
    TestRun together(mixedDisks, false, sweepTogether);
    inTurnRun.run({2, 1, 1});
    together.run({2, 1, 1});
    ASSERT_EQ(together.seen.calls.size(), inTurnRun.seen.calls.size());
    EXPECT_EQ(together.seen.operations(), inTurnRun.seen.operations());
    EXPECT_EQ(together.seen.errors(), inTurnRun.seen.errors());
    for (std::size_t d = 0; d < mixedDisks.size(); ++d) {
        const auto& a = together.simDisks[d]->accesses();
        const auto& b = inTurnRun.simDisks[d]->accesses();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].first, b[i].first);
            EXPECT_EQ(a[i].hash, b[i].hash);
        }
    }
}

}  // namespace

// What a journal of the sweeps was told, in order.
struct JournalEntry {
    bool ended;
    uint16_t drive;
    SweepOperation operation;
    int64_t position;
    bool complete;
};

class RecordingJournal final : public SweepJournal {
  public:
    void sweepBegan(const DiskSweep& sweep) override { note(false, sweep); }
    void sweepEnded(const DiskSweep& sweep) override { note(true, sweep); }

    std::vector<JournalEntry> entries;

  private:
    void note(bool ended, const DiskSweep& sweep) {
        entries.push_back({ended, sweep.disk().driveNumber, sweep.operation(), sweep.position(),
                           sweep.complete()});
    }
};

// Every sweep begun is told as it begins and once more as it ends, where
// it ended: at the disk's end, or, after a stop, at the block that was due.
// In turn, each sweep ends before the next begins; together, every disk of
// a phase begins with it.
TEST(SweepJournal, LearnsWhenEachDisksSweepBeginsAndWhereItEnds) {
    const std::vector<DiskCase> disks = {{longDisk}, {400 * 4 + 3, 4096}, {100 * 32}};
    const struct {
        const char* name;
        PhaseSweep phase;
        std::size_t stopAt;
    } cases[] = {
        {"in turn", sweepInTurnWithJournal, 0},
        {"in turn, stopped", sweepInTurnWithJournal, 6},
        {"together", sweepTogether, 0},
        {"together, stopped", sweepTogether, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun test(disks, true, c.phase, scrambled());
        RecordingJournal journal;
        test.machine.tools.journal = &journal;
        test.seen.stopAtHandOver = c.stopAt;
        const SweepOutcome outcome = test.run({2, 0, 1});
        EXPECT_EQ(outcome.aborted, c.stopAt != 0);
        std::vector<const JournalEntry*> open;
        std::size_t sweeps = 0;
        for (const JournalEntry& entry : journal.entries) {
            if (!entry.ended) {
                EXPECT_EQ(entry.position, 0);
                EXPECT_EQ(entry.operation.driveNumber, entry.drive);
                open.push_back(&entry);
                ++sweeps;
                continue;
            }
            const auto began = std::find_if(open.begin(), open.end(), [&](const JournalEntry* e) {
                return e->drive == entry.drive;
            });
            ASSERT_NE(began, open.end());
            EXPECT_EQ((*began)->operation, entry.operation);
            open.erase(began);
            const std::size_t d = entry.drive - firstHardDisk;
            EXPECT_EQ(entry.complete, entry.position == test.simDisks[d]->sectorCount());
            if (!entry.complete) {
                EXPECT_EQ(entry.position, reached(*test.simDisks[d]));
            }
            if (c.phase == sweepInTurnWithJournal) {
                EXPECT_TRUE(open.empty());
            }
        }
        EXPECT_TRUE(open.empty());
        const bool anyStopped =
            std::any_of(journal.entries.begin(), journal.entries.end(),
                        [](const JournalEntry& e) { return e.ended && !e.complete; });
        EXPECT_EQ(anyStopped, c.stopAt != 0);
        if (c.stopAt == 0) {
            // Two passes, each written and read back once, on each disk.
            EXPECT_EQ(sweeps, 4 * disks.size());
        }
    }
    // Without the journal's phase the sweeps tell it nothing.
    TestRun plain(disks, true, sweepInTurn);
    RecordingJournal journal;
    plain.machine.tools.journal = &journal;
    plain.run({1, 0, 0});
    EXPECT_TRUE(journal.entries.empty());
}
