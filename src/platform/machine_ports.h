// The seam between the program's core and the machine it runs on, as the
// ports of one machine together. Each core layer takes only the ports it
// uses; the main flow, which joins the layers, and the main programs take
// them all through this bundle:
// - Machine (machine.h): the BIOS call, far memory, the stop request, the
//   clock and calendar, the random source.
// - DiskControl (disk_control.h): each disk's flush, release, veto of an
//   erase, hidden sectors and own sector count, and the machine's runner
//   (BlockRunner, block_runner.h: how many runs in flight, start, finish,
//   await).
// - OperatorTerminal (operator_terminal.h): the cell screen and its
//   showing, the keys and their discarding, tones, messages and lines.
// - ReportFiles (report_file.h): opens the report file, a ReportFile with
//   its own lifetime (size, read, cut, append, close).
// The ports and the vocabulary beside them (platform/*.h, base/) include
// nothing of the core. Each platform (the sim for tests, Linux, DOS)
// implements them, all in one class or not; the core never learns which.
// Failures cross them as status codes.
#pragma once

#include <type_traits>

#include "platform/disk_control.h"
#include "platform/machine.h"
#include "platform/operator_terminal.h"
#include "platform/report_file.h"

// A type whose objects offer every port, as each platform's machine does.
template <typename Platform>
concept OffersEveryPort =
    std::is_base_of_v<Machine, Platform> && std::is_base_of_v<DiskControl, Platform> &&
    std::is_base_of_v<OperatorTerminal, Platform> && std::is_base_of_v<ReportFiles, Platform>;

struct MachinePorts {
    // The ports of one object.
    template <OffersEveryPort Platform>
    MachinePorts(Platform& platform)  // NOLINT: implicit, so that a program is made of its machine
        : machine(platform), disks(platform), terminal(platform), files(platform) {}

    Machine& machine;
    DiskControl& disks;
    OperatorTerminal& terminal;
    ReportFiles& files;
};
