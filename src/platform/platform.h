// The one seam between the program's core and the machine it runs on, as
// the ports of one machine together: Machine (machine.h), DiskControl
// (disk_control.h, with the runner of block_runner.h), OperatorTerminal
// (operator_terminal.h) and ReportFiles (report_file.h). They and the
// vocabulary they use (platform/*.h, base/) include nothing of the core.
// Each platform (the sim for tests, Linux, DOS) implements them once; the
// core never learns which.
#pragma once

#include "platform/bios_calls.h"
#include "platform/block_runner.h"
#include "platform/disk_control.h"
#include "platform/machine.h"
#include "platform/operator_terminal.h"
#include "platform/report_file.h"

class Platform : public Machine, public DiskControl, public OperatorTerminal, public ReportFiles {
  protected:
    ~Platform() = default;
};
