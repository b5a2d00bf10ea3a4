// Times whole erase runs of the real core over real disks or image files,
// without a terminal: the sim platform plays keyboard and screen, the Linux
// disks do the I/O.
//
//   kehrwerk_erase_bench PASSES VERIFICATIONS DISK...
//
// Every DISK (as the program takes them) is selected; the first pass is the
// only one written without verification. Prints the bytes moved and the
// rate; time the whole process from outside for comparable figures.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "flow/main_flow.h"
#include "flow/program.h"
#include "platform/linux/disk_setup.h"
#include "platform/sim/sim_platform.h"

namespace {
void pushSetting(SimPlatform& sim, int from, int to) {
    for (int value = from; value < to; ++value) {
        sim.pushKeys("+");
    }
    for (int value = from; value > to; --value) {
        sim.pushKeys("-");
    }
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PASSES VERIFICATIONS DISK...\n", argv[0]);
        return 2;
    }
    const int passes = std::atoi(argv[1]);
    const int verifications = std::atoi(argv[2]);
    std::vector<DiskSpec> requests;
    for (int i = 3; i < argc; ++i) {
        std::string error;
        std::optional<DiskSpec> request = parseDiskArgument(argv[i], error);
        if (!request) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        requests.push_back(*request);
    }
    OpenedDisks opened = openDisks(requests);
    for (const RefusedDisk& refused : opened.refused) {
        std::fprintf(stderr, "%s: %s\n", refused.path.c_str(), refused.reason.c_str());
        return 2;
    }

    SimPlatform sim;
    for (auto& disk : opened.disks) {
        sim.addDisk(*disk);
    }
    // Menu: passes and verifications from the defaults 4 and 1, then every
    // disk toggled, then Start with its confirmation; no report.
    pushSetting(sim, 4, passes);
    sim.pushExtendedKey(0x50);
    sim.pushExtendedKey(0x50);
    pushSetting(sim, 1, verifications);
    sim.pushExtendedKey(0x50);
    for (std::size_t d = 0; d < opened.disks.size(); ++d) {
        sim.pushExtendedKey(0x50);
        sim.pushKeys(" ");
    }
    sim.pushExtendedKey(0x47);
    for (int i = 0; i < 3; ++i) {
        sim.pushExtendedKey(0x50);
    }
    sim.pushKeys("\rj");
    // The run polls the keyboard too, so the report question is answered
    // only once it stands on the screen.
    sim.onPoll = [](SimPlatform& machine) {
        if (machine.pendingKeys() == 0 &&
            machine.rowText(8).find("Protokolldatei") != std::string::npos) {
            machine.pushKeys("n");
        }
    };

    Program program(sim);
    const auto start = std::chrono::steady_clock::now();
    int status = 1;
    try {
        status = runProgram(program).started ? 0 : 1;
    } catch (const SimStalled&) {
        for (int16_t row = 1; row <= screenRows; ++row) {
            std::fprintf(stderr, "%s\n", sim.rowText(row).c_str());
        }
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double bytes = program.progress.bytesBase;
    std::printf("moved %.0f bytes in %.2f s: %.1f MB/s\n", bytes, seconds,
                bytes / seconds / 1048576.0);
    return status == 0 && !program.run.outcome.aborted ? 0 : 1;
}
