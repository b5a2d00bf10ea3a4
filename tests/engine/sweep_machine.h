// What the engine's sweeps work with, over the sim: the pattern bank in the
// sim's memory, the pass, the room for a run, the disk table, an operator
// that records what it is told, and the blocks moved one at a time.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "bios/disk_scan.h"
#include "engine/block_by_block.h"
#include "engine/recording_operator.h"
#include "engine/sweeps.h"
#include "platform/sim/sim_platform.h"

struct SweepMachine {
    SweepMachine() { EXPECT_TRUE(allocatePatternBank(sim, bank)); }
    SweepMachine(const SweepMachine&) = delete;
    SweepMachine& operator=(const SweepMachine&) = delete;

    // Scans the sim's disks and chooses those given.
    void scanAndChoose(std::initializer_list<int16_t> chosen) {
        scanDisks(sim, sim, bank.scanBuffers(), table);
        for (int16_t d : chosen) {
            table.records[d].selected = true;
        }
    }

    SweepOutcome run(const EraseSettings& settings) {
        return runPasses(tools, pass, table, settings, progress);
    }

    SimPlatform sim;
    PatternBank bank;
    PassPlan pass;
    BlockRun blockRun;
    DiskTable table;
    RecordingOperator seen;
    BlockByBlock blocks{sim, seen, bank, table};
    SweepTools tools{sim, sim, seen, bank, blockRun, blocks};
    ByteProgress progress;
};
