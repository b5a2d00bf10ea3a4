// Every run-wide record of one program run, and the platform it runs on.
//
// There is exactly one Program per run; every operation of the core is
// handed it and reaches the records and the machine through it. Nothing is
// allocated per pass or per block.
#pragma once

#include "console/console_state.h"
#include "engine/pattern_bank.h"
#include "flow/disk_table.h"
#include "flow/run_state.h"
#include "platform/platform.h"

// The version the start screen and the report name.
inline constexpr char programVersion[] = "V1.0";

struct Program {
    explicit Program(Platform& machine) : platform(machine) {}
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Platform& platform;
    ConsoleState console;
    DiskTable diskTable;
    EraseSettings settings;
    RunState run;
    SweepState sweep;
    TransferRequest transfer;
    ProgressState progress;
    PatternBank bank;
    PassPlan pass;
    // The blocks a sweep hands the platform at once.
    BlockRun blockRun;
};
