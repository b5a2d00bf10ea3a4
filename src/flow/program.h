// Every run-wide record of one program run, and the machine it runs on.
//
// There is exactly one Program per run, and it is the one place that holds
// what the phases share; the main flow hands each phase the records it
// reads and writes. Nothing is allocated per pass or per block.
#pragma once

#include "console/console.h"
#include "disks/disk_table.h"
#include "engine/pass_plan.h"
#include "engine/pattern_bank.h"
#include "engine/sweeps.h"
#include "operator/progress_monitor.h"
#include "platform/platform.h"
#include "report/run_report.h"

struct Program {
    explicit Program(Platform& machine) : platform(machine), console(machine) {}
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Platform& platform;
    Console console;
    DiskTable diskTable;
    EraseSettings settings;
    RunRecord run;
    ByteProgress progress;
    MonitorClock clock;
    PatternBank bank;
    PassPlan pass;
    // The blocks a sweep hands the platform at once.
    BlockRun blockRun;
};
