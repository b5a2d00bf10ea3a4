/*
 * Runs whole erase runs, and in one case bare sweeps, against simulated disks and checks the
 * transfers, data, errors, progress and hand-overs they leave behind. A test adds disks, scans and
 * selects them, then runs settings through the passes; the disks log each transfer while the
 * recording operator logs each operation, error and hand-over. The checks compare those two logs
 * with each other and with the disk table, which holds the error counts. Disks must be added
 * before the scan, and table records may be altered only between the scan and the run.
 */
#include "engine/sweeps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/disk_sweep.h"
#include "engine/pass_plan.h"
#include "engine/sweep_machine.h"
#include "platform/pc/faulty_disk.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"

namespace {

// A transfer as the disk saw it: kind, first sector, sector count.
struct Access {
    SimDiskAccess::Kind kind;
    int64_t first;
    uint16_t count;
    bool operator==(const Access&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Access.
// A failed comparison then prints a write of 32 sectors from sector 64 as W64+32 instead of raw
// bytes.
void PrintTo(const Access& a, std::ostream* out) {
    *out << (a.kind == SimDiskAccess::Kind::write ? "W" : "R") << a.first << "+" << a.count;
}

constexpr auto W = SimDiskAccess::Kind::write;
constexpr auto R = SimDiskAccess::Kind::read;

// Drops the data hashes of the log, so an expected list needs just kind, position and length.
// Tests that check contents read the disk's own log or use sweepsOf.
std::vector<Access> accessesOf(const SimDisk& disk) {
    std::vector<Access> result;
    for (const SimDiskAccess& a : disk.accesses()) {
        result.push_back({a.kind, a.first, a.count});
    }
    return result;
}

// One sweep over a disk: its accesses, split where a sweep starts at sector 0.
std::vector<std::vector<SimDiskAccess>> sweepsOf(const SimDisk& disk) {
    std::vector<std::vector<SimDiskAccess>> sweeps;
    for (const SimDiskAccess& a : disk.accesses()) {
        // Sector 0 is the sole sign of a new sweep, so this relies on block 0 being transferred
        // once per sweep; a repeated transfer of it would count as another sweep. The test for an
        // empty list keeps back() valid if the log starts elsewhere.
        if (a.first == 0 || sweeps.empty()) {
            sweeps.emplace_back();
        }
        sweeps.back().push_back(a);
    }
    return sweeps;
}

// Holds one machine and the disks of one test. GoogleTest builds a new fixture for each test, so
// errors, progress and hand-overs start fresh.
class SweepTest : public ::testing::Test {
  protected:
    // A fixed seed makes the random passes repeatable, so hash comparisons give the same result on
    // every run.
    SweepTest() { sim.fixSeed(7); }

    // The default fill differs from 0x00 and 0xFF, so a disk that later holds only zeros must have
    // been written. The returned reference stays valid when more disks are added, because the
    // vector owns pointers and moves just those when it grows.
    SimDisk& addDisk(int64_t sectors, uint16_t bytesPerSector = 512, uint8_t fill = 0x77) {
        SimDiskConfig config;
        config.sectorCount = sectors;
        config.bytesPerSector = bytesPerSector;
        config.fillByte = fill;
        disks.push_back(std::make_unique<SimDisk>(config));
        sim.addDisk(*disks.back());
        return *disks.back();
    }

    // Scans the disks and selects those given.
    void scanAndSelect(std::initializer_list<int16_t> chosen) { machine.scanAndChoose(chosen); }

    // The run start of the main flow, then the passes.
    void run(EraseSettings settings) {
        // Clears both logs after the scan, so that what the tests count and compare comes from the
        // run alone. Hand-overs and errors are not cleared here, so a second run in one test would
        // add to them.
        sim.clearBiosCalls();
        for (auto& disk : disks) {
            disk->clearAccesses();
        }
        outcome = machine.run(settings);
    }

    // The errors the operator was shown.
    std::vector<SeenError> errors() const { return seen.errors(); }

    // Must stay the first member: the references below bind to its parts while the fixture is
    // being constructed.
    SweepMachine machine;
    SimPlatform& sim = machine.sim;
    RecordingOperator& seen = machine.seen;
    DiskTable& table = machine.table;
    const ByteProgress& progress = machine.progress;
    SweepOutcome outcome;
    // Declared after the machine and therefore destroyed before it. No sweep may run once this
    // list is gone.
    std::vector<std::unique_ptr<SimDisk>> disks;
    // A live view of the operator's list, so it shows the new hand-overs after each run without
    // being fetched again.
    const std::vector<SeenHandOver>& handOvers = seen.handOvers;
};

TEST_F(SweepTest, DefaultSettingsWriteFourPassesAndVerifyTheLastThree) {
    SimDisk& disk = addDisk(100);
    scanAndSelect({0});
    run(defaultSettings);

    // Pass 1 is written but not read back, which gives four writes and three verifies. In
    // verifying(1, 1, 2, 4, ...) the first pair is the verify round and its total, the second the
    // pass and its total.
    EXPECT_EQ(seen.operations(), (std::vector<SweepOperation>{
                                     writing(1, 4, Pattern::ones, 0x80),
                                     writing(2, 4, Pattern::random, 0x80),
                                     verifying(1, 1, 2, 4, Pattern::random, 0x80),
                                     writing(3, 4, Pattern::complement, 0x80),
                                     verifying(1, 1, 3, 4, Pattern::complement, 0x80),
                                     writing(4, 4, Pattern::zeros, 0x80),
                                     verifying(1, 1, 4, 4, Pattern::zeros, 0x80),
                                 }));
    // Each sweep hands over under its own operation.
    for (const SeenHandOver& h : handOvers) {
        EXPECT_EQ(h.operation.driveNumber, 0x80);
        EXPECT_EQ(h.progress.driveNumber, 0x80);
    }
    EXPECT_EQ(handOvers.back().operation, verifying(1, 1, 4, 4, Pattern::zeros, 0x80));
    std::vector<SimDiskAccess::Kind> kinds;
    for (const auto& sweep : sweepsOf(disk)) {
        kinds.push_back(sweep.front().kind);
    }
    // The disk's own log must show the same seven sweeps as the operator was told about, in the
    // same order.
    EXPECT_EQ(kinds, (std::vector{W, W, R, W, R, W, R}));
    EXPECT_FALSE(outcome.aborted);
    // bytesBase grows by a whole sweep when that sweep is complete: seven sweeps of 100 sectors
    // give 358400 bytes. Equality with totalBytes shows that the total worked out for the run
    // counts the verify sweeps too.
    EXPECT_DOUBLE_EQ(progress.bytesBase, 7 * 100 * 512.0);
    EXPECT_DOUBLE_EQ(progress.bytesBase, progress.totalBytes);
    EXPECT_EQ(table.records[0].errorCount, 0);
    EXPECT_TRUE(disk.holdsOnly(0x00));
}

TEST_F(SweepTest, TheComplementPassWritesTheComplementOfTheRandomPassEverywhere) {
    SimDisk& first = addDisk(200);
    SimDisk& second = addDisk(90);
    scanAndSelect({0, 1});
    run({6, 1, 0});
    for (SimDisk* disk : {&first, &second}) {
        const auto sweeps = sweepsOf(*disk);
        ASSERT_EQ(sweeps.size(), 6u);
        // These are sweep indexes, not pass numbers. Without verifies, index 2 is pass 3 and index
        // 4 is pass 5, and the sweep just before each is the random pass it must complement.
        for (std::size_t complementPass : {2u, 4u}) {
            const auto& random = sweeps[complementPass - 1];
            const auto& complement = sweeps[complementPass];
            ASSERT_EQ(random.size(), complement.size());
            for (std::size_t i = 0; i < random.size(); ++i) {
                EXPECT_EQ(complement[i].first, random[i].first);
                // The log keeps a hash of the data and a hash of its complement, so two passes can
                // be matched without storing what they wrote.
                EXPECT_EQ(complement[i].hash, random[i].complementHash) << "block " << i;
            }
        }
        // The two random passes differ.
        EXPECT_NE(sweeps[1][0].hash, sweeps[3][0].hash);
    }
    // Both disks received the same buffer order: block k from the same buffer.
    const auto a = sweepsOf(first)[1];
    const auto b = sweepsOf(second)[1];
    // The last block of the smaller disk is left out. 90 sectors make blocks of 32, 32 and 26, and
    // the hash over 26 sectors cannot equal that of the full block the larger disk received there.
    for (std::size_t k = 0; k + 1 < b.size(); ++k) {
        EXPECT_EQ(a[k].hash, b[k].hash) << k;
    }
}

TEST_F(SweepTest, TwoChosenDisksOfThreeAreWrittenThenVerifiedInTableOrder) {
    SimDisk& d0 = addDisk(70);
    SimDisk& d1 = addDisk(70, 512, 0x55);
    SimDisk& d2 = addDisk(50);
    scanAndSelect({0, 2});
    run({2, 0, 2});

    // Runs of (function, drive) of the transfers made.
    std::vector<std::pair<uint8_t, uint8_t>> runs;
    for (const SimBiosCall& call : sim.biosCalls()) {
        // For the BIOS disk interrupt the function number is in AH and the drive in DL; 0x42 is
        // the extended read and 0x43 the extended write.
        const std::pair<uint8_t, uint8_t> step{highByte(call.in.ax), lowByte(call.in.dx)};
        // Other calls, flushes among them, are skipped, and repeated steps are merged. The three
        // blocks of a 70-sector disk thus become one entry, and the list shows just the changes of
        // function or drive.
        if (call.interrupt == diskInterrupt && (step.first == 0x42 || step.first == 0x43) &&
            (runs.empty() || runs.back() != step)) {
            runs.push_back(step);
        }
    }
    // Both disks are written before either is read, and each verify round visits both before the
    // next round starts. The unselected drive 0x81 must not appear.
    const std::vector<std::pair<uint8_t, uint8_t>> pass = {
        {0x43, 0x80}, {0x43, 0x82}, {0x42, 0x80}, {0x42, 0x82}, {0x42, 0x80}, {0x42, 0x82}};
    std::vector<std::pair<uint8_t, uint8_t>> expected = pass;
    expected.insert(expected.end(), pass.begin(), pass.end());
    EXPECT_EQ(runs, expected);
    EXPECT_TRUE(d1.accesses().empty());
    EXPECT_TRUE(d1.holdsOnly(0x55));
    EXPECT_TRUE(d0.holdsOnly(0x00));
    EXPECT_TRUE(d2.holdsOnly(0x00));
    // Two passes of one write and two verify rounds make six sweeps, each over 70 + 50 sectors.
    EXPECT_DOUBLE_EQ(progress.bytesBase, 6 * 120 * 512.0);
    EXPECT_DOUBLE_EQ(progress.bytesBase, progress.totalBytes);
}

TEST_F(SweepTest, NoVerificationMeansNoReads) {
    SimDisk& disk = addDisk(100);
    scanAndSelect({0});
    run({3, 1, 0});
    for (const SimDiskAccess& a : disk.accesses()) {
        EXPECT_EQ(a.kind, W);
    }
    EXPECT_EQ(sweepsOf(disk).size(), 3u);
    EXPECT_DOUBLE_EQ(progress.bytesBase, 3 * 100 * 512.0);
}

// A block is as many whole sectors as fit in the buffer. 31 sectors of 520 bytes take 16120 bytes;
// a 32nd would need 16640, more than the 16384 that 32 sectors of 512 bytes fill.
TEST_F(SweepTest, BlocksFollowTheSectorSizeAndOnlyTheMovedBytesAreCompared) {
    struct Case {
        const char* name;
        int64_t sectors;
        uint16_t bytesPerSector;
        int16_t blockSectors;
        std::vector<std::pair<int64_t, uint16_t>> blocks;
        // Of each sweep: before block 2 when there is one, and at the end.
        std::vector<int64_t> handOvers;
    };
    // Blocks count from 0, and a tail does not count as block 2 for a hand-over. Ten sectors of
    // 4096 bytes make two whole blocks and a tail at 8, so their list holds just the end, while 96
    // sectors of 512 bytes have a third whole block and hand over at 64.
    const std::vector<Case> cases = {
        {"512 bytes: 32 sectors", 100, 512, 32, {{0, 32}, {32, 32}, {64, 32}, {96, 4}}, {64, 100}},
        {"4096 bytes: 4 sectors", 10, 4096, 4, {{0, 4}, {4, 4}, {8, 2}}, {10}},
        {"520 bytes: 31 sectors", 70, 520, 31, {{0, 31}, {31, 31}, {62, 8}}, {70}},
        {"smaller than one block", 20, 512, 32, {{0, 20}}, {20}},
        {"a multiple of the block", 96, 512, 32, {{0, 32}, {32, 32}, {64, 32}}, {64, 96}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case keeps one drive in the table and starts the lists and error
        // counts empty. The disk is declared after it and so goes away first.
        SweepMachine local;
        SimDisk disk(c.sectors, c.bytesPerSector);
        local.sim.addDisk(disk);
        local.scanAndChoose({0});
        // Stale bytes behind the compared ones would differ from the pattern.
        local.sim.fillFar(local.bank.buffers[readBackBuffer], 0xEE, blockBytes);
        disk.clearAccesses();
        const SweepOutcome done = local.run({1, 0, 1});
        std::vector<int64_t> positions;
        for (const SeenHandOver& h : local.seen.handOvers) {
            positions.push_back(h.progress.position);
        }

        std::vector<Access> expected;
        for (const auto& [first, count] : c.blocks) {
            expected.push_back({W, first, count});
        }
        for (const auto& [first, count] : c.blocks) {
            expected.push_back({R, first, count});
        }
        EXPECT_EQ(accessesOf(disk), expected);
        EXPECT_EQ(blockSectorsOf(local.table.records[0]), c.blockSectors);
        EXPECT_EQ(local.table.records[0].errorCount, 0);
        std::vector<int64_t> expectedHandOvers = c.handOvers;
        // The verify sweep hands over at the same positions as the write sweep, so the list is
        // expected twice.
        expectedHandOvers.insert(expectedHandOvers.end(), c.handOvers.begin(), c.handOvers.end());
        EXPECT_EQ(positions, expectedHandOvers);
        EXPECT_EQ(positions.back(), c.sectors);
        EXPECT_FALSE(done.aborted);
    }
}

TEST_F(SweepTest, The520ByteCompareReachesTheLastSectorOfTheBlock) {
    SimDisk disk(70, 520);
    FaultyDisk faultyDisk(disk, DiskFaults{.corrupt = {{30, 30}}});
    sim.addDisk(faultyDisk);
    scanAndSelect({0});
    run({1, 0, 1});
    // Sector 30 is the last of the first block and covers bytes 15600 to 16119. A compare that
    // stopped one sector short would find nothing. The error is recorded at sector 0, where the
    // block starts, not at the bad sector.
    EXPECT_EQ(table.records[0].errorCount, 1);
    EXPECT_EQ(table.records[0].errorPositions[0], 0);
}

TEST_F(SweepTest, AFailedReadCountsOnceAndAMismatchInTheTailIsMarked) {
    SimDisk disk(100, 512);
    FaultyDisk faultyDisk(disk, DiskFaults{.failRead = {{40, 40}}, .corrupt = {{98, 98}}});
    sim.addDisk(faultyDisk);
    scanAndSelect({0});
    run({1, 0, 1});
    const DiskRecord& record = table.records[0];
    ASSERT_EQ(record.errorCount, 2);
    // Sector 40 lies in the block from 32 to 63 and sector 98 in the tail from 96 to 99, so the
    // recorded positions are 32 and 96.
    EXPECT_EQ(record.errorPositions[0], 32);
    EXPECT_EQ(record.errorPositions[1], 96);
    // The failed read with its code, then the mismatch in the tail; the run
    // screen's rows for them are tested with the screen.
    EXPECT_EQ(errors(),
              (std::vector<SeenError>{transferError(0, 1, 32, 0x1000), verifyError(0, 2, 96)}));
}

TEST_F(SweepTest, AFailedReadIsNotMarkedAsAMismatch) {
    SimDisk disk(100, 512);
    FaultyDisk faultyDisk(disk, DiskFaults{.failRead = {{0, 0}}});
    sim.addDisk(faultyDisk);
    scanAndSelect({0});
    // What the failed read left in the read-back buffer differs from the pattern.
    sim.fillFar(machine.bank.buffers[readBackBuffer], 0xEE, blockBytes);
    run({1, 0, 1});
    // A compare after the failed read would see 0xEE in the buffer and raise this to 2. A block
    // whose read failed must therefore skip the compare.
    EXPECT_EQ(table.records[0].errorCount, 1);
    EXPECT_EQ(errors(), std::vector<SeenError>{transferError(0, 1, 0, 0x1000)});
}

TEST_F(SweepTest, EveryBlockComesFromItsEntryOfTheSequenceFromEntry0On) {
    // More whole blocks than any sequence has entries, and a tail.
    SimDisk& disk = addDisk(1501 * 32 + 5);
    scanAndSelect({0});
    // The pass is prepared by hand and the sweeps are driven directly, so the plan and the pattern
    // buffers are still there to compare with afterwards. Both sweeps use this one preparation; a
    // new one in between would change the random data the verify expects.
    preparePass(sim, machine.bank, 2, 3, machine.pass);  // random data
    disk.clearAccesses();
    for (const SweepKind kind : {SweepKind::write, SweepKind::verify}) {
        SweepOperation operation = writing(2, 3, Pattern::random, 0x80);
        operation.kind = kind;
        DiskSweep sweep(machine.tools, machine.pass, table.records[0], 0, operation);
        sweep.begin();
        // Each call of step moves the sweep on and returns false when there is nothing left to do,
        // so the loop needs no body.
        while (sweep.step(progress)) {
        }
        EXPECT_TRUE(sweep.complete());
    }

    const PassPlan& pass = machine.pass;
    const auto& accesses = disk.accesses();
    ASSERT_EQ(accesses.size(), 2u * 1502);
    std::vector<uint8_t> buffer(blockBytes);
    for (std::size_t i = 0; i < accesses.size(); ++i) {
        // The log holds the write sweep followed by the verify sweep, 1502 transfers each. The
        // remainder maps both halves to the same block numbers, so access 1502 is block 0 again.
        const std::size_t block = i % 1502;
        sim.copyFromFar(buffer.data(),
                        machine.bank.buffers[pass.blockSequence[block % pass.seqLength]],
                        blockBytes);
        // Hashes just the bytes that were moved: a whole block uses 32 * 512, the tail the first 5
        // * 512 bytes of its buffer.
        ASSERT_EQ(accesses[i].hash, SimDisk::hashOf(buffer.data(), accesses[i].count * 512u))
            << "block " << block;
    }
    EXPECT_EQ(table.records[0].errorCount, 0);
}

TEST_F(SweepTest, HandOversComeBeforeBlocks2And302AndAtTheEnd) {
    // 305 whole blocks and a tail of 5 sectors, written once.
    SimDisk& disk = addDisk(305 * 32 + 5);
    scanAndSelect({0});
    run({1, 0, 0});
    // After the hand-over before block 2 the next comes 300 blocks later, before block 302. Block
    // 305 is the tail and gets none of its own; the third hand-over is the final one at sector
    // 9765.
    ASSERT_EQ(handOvers.size(), 3u);
    EXPECT_EQ(handOvers[0].progress.position, 64);
    EXPECT_DOUBLE_EQ(handOvers[0].progress.bytesDone, 64 * 512.0);
    EXPECT_EQ(handOvers[1].progress.position, 302 * 32);
    EXPECT_DOUBLE_EQ(handOvers[1].progress.bytesDone, 302 * 32 * 512.0);
    EXPECT_EQ(handOvers[2].progress.position, 305 * 32 + 5);
    EXPECT_DOUBLE_EQ(handOvers[2].progress.bytesDone, (305 * 32 + 5) * 512.0);
    // Only the last one ends the sweep.
    EXPECT_FALSE(handOvers[0].progress.sweepEnd);
    EXPECT_FALSE(handOvers[1].progress.sweepEnd);
    EXPECT_TRUE(handOvers[2].progress.sweepEnd);
    EXPECT_EQ(disk.accesses().size(), 306u);
    EXPECT_EQ(disk.accesses().back().first, 305 * 32);
    EXPECT_EQ(disk.accesses().back().count, 5);
}

TEST_F(SweepTest, HandOversCountBytesOfEarlierSweeps) {
    addDisk(200);
    addDisk(100);
    scanAndSelect({0, 1});
    run({1, 0, 1});
    // Write 0, write 1, verify 0, verify 1: each with the hand-over before
    // block 2 (when it has three blocks) and the final one.
    const double a = 200 * 512.0;
    const double b = 100 * 512.0;
    std::vector<std::pair<int64_t, double>> positionsAndBytes;
    for (const SeenHandOver& h : handOvers) {
        // bytesDone is the sum of the finished sweeps plus the position in the current one. At the
        // first hand-over of verify 0 that is 102400 + 51200 + 64 * 512 = 186368, while the
        // position itself starts again at 0 for each sweep.
        positionsAndBytes.emplace_back(h.progress.position, h.progress.bytesDone);
    }
    EXPECT_EQ(positionsAndBytes,
              (std::vector<std::pair<int64_t, double>>{{64, 64 * 512.0},
                                                       {200, a},
                                                       {64, a + 64 * 512.0},
                                                       {100, a + b},
                                                       {64, a + b + 64 * 512.0},
                                                       {200, 2 * a + b},
                                                       {64, 2 * a + b + 64 * 512.0},
                                                       {100, 2 * a + 2 * b}}));
}

TEST_F(SweepTest, AnAbortAtTheFirstHandOverStopsAfterBlock2) {
    SimDisk& first = addDisk(200);
    SimDisk& second = addDisk(200);
    scanAndSelect({0, 1});
    // The first hand-over comes at sector 64, before block 2. The answer takes effect after that
    // block has been moved, so three blocks are written and the position is 96.
    seen.stopAtHandOver = 1;
    run(defaultSettings);

    EXPECT_TRUE(outcome.aborted);
    EXPECT_EQ(accessesOf(first), (std::vector<Access>{{W, 0, 32}, {W, 32, 32}, {W, 64, 32}}));
    EXPECT_TRUE(second.accesses().empty());
    EXPECT_EQ(outcome.position, 3 * 32);
    // An unfinished sweep adds nothing to the base; how far it got is told by the position in the
    // outcome.
    EXPECT_DOUBLE_EQ(progress.bytesBase, 0);
    EXPECT_EQ(outcome.operation, writing(1, 4, Pattern::ones, 0x80));
    EXPECT_EQ(handOvers.size(), 1u);
    // No later pass was prepared.
    EXPECT_EQ(machine.pass.pattern, Pattern::ones);
    EXPECT_EQ(machine.pass.passNumber, 1);
    EXPECT_EQ(machine.pass.passCount, 4);
    // Pass 2 would be random data. The pattern buffers must still hold the ones of pass 1.
    EXPECT_EQ(sim.memory().at(machine.bank.buffers[6])[blockBytes - 1], 0xFF);
    // After the abort nothing was shown any more.
    EXPECT_EQ(seen.operations(), std::vector<SweepOperation>{writing(1, 4, Pattern::ones, 0x80)});
    EXPECT_EQ(seen.calls.back().kind, SeenCall::Kind::handOver);
}

TEST_F(SweepTest, AnAbortInTheFinalHandOverKeepsTheCompletedSweep) {
    SimDisk& first = addDisk(40);
    SimDisk& second = addDisk(40);
    scanAndSelect({0, 1});
    // With 40 sectors there is one whole block and a tail of 8, so the first hand-over is already
    // the final one.
    seen.stopAtHandOver = 1;
    run(defaultSettings);

    EXPECT_TRUE(outcome.aborted);
    EXPECT_EQ(accessesOf(first), (std::vector<Access>{{W, 0, 32}, {W, 32, 8}}));
    EXPECT_TRUE(second.accesses().empty());
    EXPECT_EQ(outcome.position, 40);
    // The sweep was complete when the abort came, so its 20480 bytes are counted, unlike those of
    // a sweep stopped halfway.
    EXPECT_DOUBLE_EQ(progress.bytesBase, 40 * 512.0);
}

TEST_F(SweepTest, AnAbortInAVerifySweepKeepsItsOperation) {
    addDisk(200);
    scanAndSelect({0});
    // Write 1: two hand-overs; write 2: two; then the first of the verify.
    seen.stopAtHandOver = 5;
    run(defaultSettings);
    EXPECT_TRUE(outcome.aborted);
    // Pass 1 is not verified, so the fifth hand-over belongs to the verify of pass 2. The outcome
    // must name that verify and not the write before it.
    EXPECT_EQ(outcome.operation, verifying(1, 1, 2, 4, Pattern::random, 0x80));
    EXPECT_EQ(outcome.position, 96);
    EXPECT_DOUBLE_EQ(progress.bytesBase, 2 * 200 * 512.0);
}

TEST_F(SweepTest, DisksWithoutAValidBlockSizeOrWithoutSectorsTransferNothing) {
    SimDisk& tooSmallSectors = addDisk(100, 64);
    SimDisk& tooLargeSectors = addDisk(100, 512);
    SimDisk& empty = addDisk(100, 512);
    SimDisk& normal = addDisk(10, 512);
    scanAndSelect({0, 1, 2, 3});
    // Changed after the scan, which fills the table; the run works from these records and not from
    // the disk itself. At 16385 bytes not even one sector fits the 16384 bytes of a block.
    table.records[1].bytesPerSector = 16385;
    table.records[2].sectorCount = 0;
    run({1, 0, 1});
    EXPECT_TRUE(tooSmallSectors.accesses().empty());
    EXPECT_TRUE(tooLargeSectors.accesses().empty());
    EXPECT_TRUE(empty.accesses().empty());
    // The disks passed over do not end the run: the one after them is still written and verified.
    EXPECT_EQ(accessesOf(normal), (std::vector<Access>{{W, 0, 10}, {R, 0, 10}}));
}

TEST_F(SweepTest, EachSweepShowsItsOperationBeforeItsFirstHandOver) {
    addDisk(10);
    scanAndSelect({0});
    run({2, 1, 1});
    std::vector<SeenCall::Kind> kinds;
    for (const SeenCall& call : seen.calls) {
        kinds.push_back(call.kind);
    }
    constexpr auto operation = SeenCall::Kind::operation;
    constexpr auto handOver = SeenCall::Kind::handOver;
    // Ten sectors are one short block, so each sweep has just its final hand-over and the two
    // kinds alternate.
    EXPECT_EQ(kinds, (std::vector{operation, handOver, operation, handOver, operation, handOver}));
    EXPECT_EQ(seen.operations(), (std::vector<SweepOperation>{
                                     writing(1, 2, Pattern::ones, 0x80),
                                     writing(2, 2, Pattern::zeros, 0x80),
                                     verifying(1, 1, 2, 2, Pattern::zeros, 0x80),
                                 }));
}

TEST_F(SweepTest, EveryWriteSweepEndsWithAFlushBeforeItsFinalHandOver) {
    SimDisk& disk = addDisk(100);
    scanAndSelect({0});
    std::vector<std::size_t> flushesAtHandOver;
    // Notes how many flushes the disk has seen at the moment of each hand-over, which tells
    // whether the flush came before or after it.
    seen.onHandOver = [&] { flushesAtHandOver.push_back(disk.flushes().size()); };
    run({2, 1, 1});
    // Write, write, verify: a flush after the last write of each write sweep.
    const auto sweeps = sweepsOf(disk);
    ASSERT_EQ(sweeps.size(), 3u);
    // Each entry is the number of transfers made before that flush. 100 sectors take four
    // transfers per sweep, so the flushes stand at 4 and 8, and the verify adds none.
    EXPECT_EQ(disk.flushes(),
              (std::vector<std::size_t>{sweeps[0].size(), sweeps[0].size() + sweeps[1].size()}));
    // Hand-overs before block 2 and at the end of each sweep.
    EXPECT_EQ(flushesAtHandOver, (std::vector<std::size_t>{0, 1, 1, 2, 2, 2}));
}

TEST_F(SweepTest, AFailedFlushIsOneErrorAtTheSweepsLastBlock) {
    struct Case {
        const char* name;
        int64_t sectors;
        int64_t lastBlock;
    };
    // The position is the start of the last block moved, not the end of the disk: 96 sectors end
    // with the block at 64. With no sectors there is no such block, yet the flush is still made
    // and its error is recorded at 0.
    const Case cases[] = {
        {"with a tail block", 100, 96},
        {"whole blocks only", 96, 64},
        {"one short block", 20, 0},
        {"no sectors at all", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SweepMachine local;
        SimDisk disk(c.sectors);
        disk.failFlushes(0xCC);
        local.sim.addDisk(disk);
        local.scanAndChoose({0});
        local.run({2, 0, 1});

        // One error per write sweep; the verify sweeps read back what was written.
        const DiskRecord& record = local.table.records[0];
        EXPECT_EQ(record.errorCount, 2);
        EXPECT_EQ(record.errorPositions[0], c.lastBlock);
        EXPECT_EQ(record.errorPositions[1], c.lastBlock);
        // The flush's status 0xCC comes back as the high byte of the error code, 0xCC00. The
        // second value is the disk's running error number, 1 and then 2.
        EXPECT_EQ(local.seen.errors(),
                  (std::vector<SeenError>{transferError(0, 1, c.lastBlock, 0xCC00),
                                          transferError(0, 2, c.lastBlock, 0xCC00)}));
        // A failed flush must not lead to a reset of the disk.
        EXPECT_EQ(disk.resets(), 0);
    }
}

TEST_F(SweepTest, AStopRequestEndsTheRunAtTheNextHandOverAsAnAbortWould) {
    SimDisk& first = addDisk(200);
    SimDisk& second = addDisk(200);
    scanAndSelect({0, 1});
    // The request goes to the platform while the operator itself does not ask to stop, so this
    // covers the second way a run can end early. Block 2 is still written, as with an abort.
    seen.onHandOver = [&] { sim.requestStop(); };
    run(defaultSettings);

    EXPECT_TRUE(outcome.aborted);
    EXPECT_EQ(accessesOf(first), (std::vector<Access>{{W, 0, 32}, {W, 32, 32}, {W, 64, 32}}));
    EXPECT_TRUE(second.accesses().empty());
    EXPECT_EQ(outcome.position, 3 * 32);
    EXPECT_EQ(outcome.operation, writing(1, 4, Pattern::ones, 0x80));
    EXPECT_EQ(handOvers.size(), 1u);
    // What was written is still flushed.
    EXPECT_EQ(first.flushes(), std::vector<std::size_t>{3});
}

}  // namespace
