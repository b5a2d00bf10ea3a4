// Every run-wide record of one program run, and the ports of the machine it
// runs on.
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
#include "platform/machine_ports.h"
#include "report/run_report.h"

struct Program {
    explicit Program(const MachinePorts& machine)
        : ports(machine), console(machine.terminal, machine.machine) {}
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    MachinePorts ports;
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
