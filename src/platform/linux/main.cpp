// kehrwerk [DISK ...]: the program on a Linux machine, its disks named on the
// command line or found on the machine.
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/program_version.h"
#include "flow/main_flow.h"
#include "flow/program.h"
#include "platform/linux/disks/disk_argument.h"
#include "platform/linux/disks/disk_opener.h"
#include "platform/linux/harmless_text.h"
#include "platform/linux/hidden_sectors_notice.h"
#include "platform/linux/linux_platform.h"
#include "platform/pc/bios_disk_service.h"

namespace {
constexpr int noTerminalStatus = 1;
constexpr int usageStatus = 2;
constexpr int runWithErrorsStatus = 3;
constexpr int abortedStatus = 4;
constexpr int reportNotWrittenStatus = 5;
constexpr int refusedDiskStatus = 6;

constexpr char helpText[] =
    "Usage: kehrwerk [DISK ...]\n"
    "       kehrwerk --help | --version\n"
    "Overwrites every sector of the chosen disks, pass after pass, on an emulated PC\n"
    "whose BIOS drives 80h, 81h, ... are the DISKs in the order given.\n"
    "\n"
    "  DISK = PATH[,OPTION...]   a whole-disk block device (/dev/sdb, /dev/nvme0n1,\n"
    "                            /dev/loop3) or a disk image file\n"
    "  sector=N                  sector size of an image file (default 512); the\n"
    "                            image's size must be a whole number of sectors\n"
    "  bios=edd|noparams|chs     extensions with sizes (default), extensions whose\n"
    "                            function 48h fails, or cylinder/head/sector only;\n"
    "                            the last two need 512-byte sectors and, like an\n"
    "                            old BIOS, reach only the whole cylinders of its\n"
    "                            geometry, at most 8422686720 bytes (about 8.4 GB):\n"
    "                            the sectors beyond stay UNERASED, and their count\n"
    "                            is named on exit for each disk of the run\n"
    "  fail-write=A-B            writes touching sectors A to B fail\n"
    "  fail-read=A-B             reads touching sectors A to B fail\n"
    "  corrupt=A-B               reads of sectors A to B return altered bytes\n"
    "                            (the last three may be repeated)\n"
    "  fail-flush                flushing the disk to stable storage fails\n"
    "  hidden=N                  the last N sectors of an image file are hidden as\n"
    "                            by a drive's Host Protected Area: the disk reports\n"
    "                            the others only, and they stay UNERASED\n"
    "  hidden-by=hpa|dco         hidden by that area (default) or by a Device\n"
    "                            Configuration Overlay\n"
    "\n"
    "At most four disks are offered. A DISK that is not offered is named with the\n"
    "reason on exit: in use (mounted, swap, held by another block device or by a\n"
    "program, an image that any program, FUSE daemon, loop device or mount has\n"
    "open), a partition, read-only, named twice, the fifth and later, ...\n"
    "Without DISK, the machine's whole-disk block devices that can be opened for\n"
    "exclusive use are offered, its own disks before its loop devices; the others\n"
    "are named, with the reason, on exit.\n"
    "After Ja every chosen disk is checked again: if one was taken up meanwhile\n"
    "(opened, mounted, bound to a loop device), nothing is written, it is named\n"
    "with the reason and the exit status is 6.\n"
    "An ATA disk is asked for its identity and for the sectors it hides behind a\n"
    "Host Protected Area (HPA) or Device Configuration Overlay (DCO); they are\n"
    "shown, reported and named on exit, and left as they are: no run erases them.\n"
    "The report of a run is appended to KEHRWERK.LOG in the current directory.\n"
    "\n"
    "Exit status:\n"
    "  0  the run was complete without errors, or the menu was left without a run\n"
    "  1  the program could not start (no terminal, no memory, unknown terminal)\n"
    "  2  bad command line\n"
    "  3  the run was complete, with errors\n"
    "  4  the run was aborted\n"
    "  5  the report was not written after a file error\n"
    "  6  a DISK that was named was not offered, or a chosen disk failed the check\n"
    "     after Ja and nothing was written\n"
    "  When several apply, the first of 4, 3, 5, 6; also when standard error is a\n"
    "  pipe that is no longer read (the lines it does not take are dropped).\n";

// The first that applies of: aborted, errors, report not written; a run
// refused at its start.
int exitStatusOf(const ProgramOutcome& outcome) {
    if (!outcome.started) {
        return noTerminalStatus;
    }
    if (outcome.eraseRefused) {
        return refusedDiskStatus;
    }
    if (outcome.aborted) {
        return abortedStatus;
    }
    if (outcome.withErrors) {
        return runWithErrorsStatus;
    }
    if (outcome.erased && outcome.report == ReportOutcome::notWritten) {
        return reportNotWrittenStatus;
    }
    return 0;
}

// What the program prints after its end (and before the terminal is taken)
// may go to a pipe whose reader has gone. While SIGPIPE is held back, a line
// that cannot be written is dropped, and the program still returns the exit
// status it computed. While the terminal is taken it answers SIGPIPE itself.
void holdBrokenPipes(bool held) {
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    sigprocmask(held ? SIG_BLOCK : SIG_UNBLOCK, &brokenPipe, nullptr);
}

bool isVersion(const char* argument) {
    return std::strcmp(argument, "--version") == 0;
}

bool isHelp(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

// One line on standard error, with what came from outside made harmless.
void complain(const std::string& text) {
    std::fprintf(stderr, "kehrwerk: %s\n", harmlessText(text).c_str());
}

void explainRefusals(const OpenedDisks& opened, bool diskArguments) {
    for (const RefusedDisk& refused : opened.refused) {
        complain(refused.path + " not offered: " + refusalText(refused.reason));
    }
    if (diskArguments || !opened.disks.empty()) {
        return;
    }
    complain("no whole-disk block device could be opened for exclusive use.");
    if (geteuid() != 0) {
        complain(
            "block devices need root rights; disk image files can be named as DISK (see "
            "kehrwerk --help).");
    }
}

// After a run, each chosen disk that the run did not cover whole: an old
// BIOS (bios=chs, bios=noparams) reaches only the whole cylinders of its
// geometry, and the sectors beyond were not erased.
void explainUnreachedSectors(const Program& program, const OpenedDisks& opened) {
    const DiskTable& table = program.diskTable;
    for (int16_t d = 0; d < table.diskCount; ++d) {
        const DiskRecord& record = table.records[d];
        const std::size_t i = static_cast<std::size_t>(record.driveNumber - firstHardDisk);
        if (!record.selected || i >= opened.disks.size()) {
            continue;
        }
        const DiskBackend& disk = *opened.disks[i];
        const int64_t unreached = disk.sectorCount() - record.sectorCount;
        if (unreached > 0) {
            complain(opened.claims[i].path + ": " + std::to_string(unreached) + " of its " +
                     std::to_string(disk.sectorCount()) + " sectors lie beyond the reach of bios=" +
                     biosModeName(disk.biosMode()) + " and were NOT erased");
        }
    }
}

// The disks chosen for a run, looked at again when the operator has
// confirmed it.
class ChosenDisks {
  public:
    explicit ChosenDisks(const OpenedDisks& opened) : opened_(opened) {}

    // Whether the disk at `disk` may be erased now.
    bool mayErase(std::size_t disk) {
        if (disk >= opened_.claims.size()) {
            return false;
        }
        chosen_.push_back(disk);
        const DiskClaim& claim = opened_.claims[disk];
        if (std::optional<Refusal> refusal = checkClaimAgain(claim, StorageUsers())) {
            refused_.push_back({claim.path, *refusal});
            return false;
        }
        return true;
    }

    // Those that were not erased after all, and why.
    const std::vector<RefusedDisk>& refused() const { return refused_; }

    // The paths of the chosen disks that someone opened after the check:
    // the program gave way to them and went on.
    std::vector<std::string> openedMeanwhile() const {
        std::vector<std::string> paths;
        for (std::size_t disk : chosen_) {
            if (!leaseHeld(opened_.claims[disk])) {
                paths.push_back(opened_.claims[disk].path);
            }
        }
        return paths;
    }

  private:
    const OpenedDisks& opened_;
    std::vector<std::size_t> chosen_;
    std::vector<RefusedDisk> refused_;
};

// Names every listed disk that hides sectors: the run left them unerased.
void nameHiddenSectors(const DiskTable& table, const OpenedDisks& opened, bool erased) {
    for (int16_t d = 0; d < table.diskCount; ++d) {
        const DiskRecord& disk = table.records[d];
        const std::size_t index = static_cast<std::size_t>(disk.driveNumber - firstHardDisk);
        if (disk.hidden.total() > 0 && index < opened.claims.size()) {
            complain(hiddenSectorsNotice(opened.claims[index].path, disk.hidden,
                                         erased && disk.selected));
        }
    }
}

// Releases every disk, which puts its last writes on stable storage; the
// paths of those whose writes may not have reached the medium.
std::vector<std::string> releaseDisks(const OpenedDisks& opened) {
    std::vector<std::string> failed;
    for (std::size_t i = 0; i < opened.disks.size(); ++i) {
        if (opened.disks[i]->release() != bios_status::ok) {
            failed.push_back(opened.claims[i].path);
        }
    }
    return failed;
}
}  // namespace

int main(int argc, char** argv) {
    holdBrokenPipes(true);
    std::vector<DiskSpec> requests;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!optionsEnded && isHelp(argument)) {
            std::fputs(helpText, stdout);
            return 0;
        }
        if (!optionsEnded && isVersion(argument)) {
            // The screen's "V1.0" without its V.
            std::printf("kehrwerk %s\n", programVersion + 1);
            return 0;
        }
        if (!optionsEnded && std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument[0] == '-') {
            complain(std::string("unknown option ") + argument + " (see kehrwerk --help)");
            return usageStatus;
        }
        std::string error;
        std::optional<DiskSpec> request = parseDiskArgument(argument, error);
        if (!request) {
            complain(error);
            return usageStatus;
        }
        requests.push_back(*request);
    }
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        std::fprintf(stderr, "kehrwerk: needs a terminal on standard input and output.\n");
        return noTerminalStatus;
    }

    const bool diskArguments = !requests.empty();
    OpenedDisks opened = diskArguments ? openDisks(requests) : discoverDisks();

    LinuxPlatform machine;
    for (const std::unique_ptr<DiskBackend>& disk : opened.disks) {
        machine.diskService().addDisk(*disk);
    }
    ChosenDisks chosen(opened);
    machine.checkEraseWith([&chosen](std::size_t disk) { return chosen.mayErase(disk); });
    std::string error;
    holdBrokenPipes(false);
    if (!machine.start(error)) {
        holdBrokenPipes(true);
        complain(error);
        return noTerminalStatus;
    }
    Program program(machine);
    const ProgramOutcome outcome = runProgram(program);
    int status = exitStatusOf(outcome);
    // Before the messages held back during the run are printed.
    holdBrokenPipes(true);
    machine.stop();
    const std::vector<std::string> openedMeanwhile =
        outcome.erased ? chosen.openedMeanwhile() : std::vector<std::string>();
    const std::vector<std::string> unflushed = releaseDisks(opened);

    // The closing screen stays on the terminal.
    for (const std::string& line : machine.screenLines()) {
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
    explainRefusals(opened, diskArguments);
    for (const RefusedDisk& refused : chosen.refused()) {
        complain(refused.path + " not erased: " + refusalText(refused.reason));
    }
    if (outcome.eraseRefused) {
        complain("the run did not start; nothing was written to any disk.");
    }
    for (const std::string& path : openedMeanwhile) {
        complain(path + ": opened by another program during the run; the program gave way");
    }
    if (outcome.erased) {
        explainUnreachedSectors(program, opened);
    }
    nameHiddenSectors(program.diskTable, opened, outcome.erased);
    for (const std::string& path : unflushed) {
        complain(path + ": the last writes may not have reached the disk (flush failed)");
    }
    if (!unflushed.empty() && status != abortedStatus) {
        status = runWithErrorsStatus;
    }
    if (status == 0 && diskArguments && !opened.refused.empty()) {
        status = refusedDiskStatus;
    }
    return status;
}
