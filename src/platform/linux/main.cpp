// kehrwerk [DISK ...]: the program on a Linux machine, its disks named on the
// command line or found on the machine.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/program_version.h"
#include "flow/main_flow.h"
#include "flow/program.h"
#include "platform/linux/command_line.h"
#include "platform/linux/disks/block_device_sysfs.h"
#include "platform/linux/disks/disk_setup.h"
#include "platform/linux/harmless_text.h"
#include "platform/linux/linux_platform.h"

namespace {
// One line on standard error, with what came from outside made harmless.
void complain(const std::string& text) {
    std::fprintf(stderr, "kehrwerk: %s\n", harmlessText(text).c_str());
}

void explainRefusals(const OpenedDisks& opened, bool diskArguments) {
    for (const RefusedDisk& refused : opened.refused) {
        complain(refused.path + " not offered: " + refused.reason);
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

// Releases every disk, which puts its last writes on stable storage; the
// paths of those whose writes may not have reached the medium.
std::vector<std::string> releaseDisks(const OpenedDisks& opened) {
    std::vector<std::string> failed;
    for (std::size_t i = 0; i < opened.disks.size(); ++i) {
        if (opened.disks[i]->release() != bios_status::ok) {
            failed.push_back(opened.paths[i]);
        }
    }
    return failed;
}

// The report file's path from the root, its folder as the kernel finds it;
// the file itself, a symbolic link or not, keeps its name.
std::string absoluteReportPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) {
        return path;
    }
    const fs::path folder = fs::weakly_canonical(absolute.parent_path(), error);
    return error ? absolute.string() : (folder / absolute.filename()).string();
}

// The plan of an unattended run: every opened disk, with the settings given.
ProgramPlan unattendedPlan(const CommandLine& line, std::size_t diskCount) {
    ProgramPlan plan;
    plan.unattended = true;
    plan.settings = line.settings;
    for (std::size_t i = 0; i < diskCount && i < offeredDiskLimit; ++i) {
        plan.drives[plan.driveCount++] = static_cast<uint8_t>(0x80 + i);
    }
    return plan;
}

void tellWhereTheReportWent(const ProgramOutcome& outcome, const std::string& path,
                            const LinuxPlatform& machine) {
    if (outcome.report == ReportOutcome::written) {
        complain("the report of the run was appended to " + path);
    } else if (outcome.report == ReportOutcome::notWritten) {
        complain("the report of the run was NOT written to " + path + ": " +
                 machine.reportFailureCause());
    }
}
}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::optional<CommandLine> parsed =
        parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!parsed) {
        complain(error);
        return exit_status::usage;
    }
    const CommandLine& line = *parsed;
    if (line.action == CommandAction::help) {
        std::fputs(helpText, stdout);
        return exit_status::complete;
    }
    if (line.action == CommandAction::version) {
        // The screen's "V1.0" without its V.
        std::printf("kehrwerk %s\n", programVersion + 1);
        return exit_status::complete;
    }
    const bool terminal = isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
    if (!terminal && !line.unattended) {
        std::fprintf(stderr, "kehrwerk: needs a terminal on standard input and output.\n");
        return exit_status::cannotStart;
    }

    const bool diskArguments = !line.disks.empty();
    OpenedDisks opened = diskArguments ? openDisks(line.disks) : discoverDisks();
    // Without a disk to offer, or unattended without every disk named, there
    // is nothing to ask and nothing is written.
    if (opened.disks.empty() || (line.unattended && !opened.refused.empty())) {
        explainRefusals(opened, diskArguments);
        if (!opened.disks.empty()) {
            complain("nothing was written: --unattended erases only when every DISK is offered");
        }
        releaseDisks(opened);
        return diskArguments ? exit_status::refusedDisk : exit_status::cannotStart;
    }

    LinuxPlatform machine;
    for (const std::unique_ptr<DiskBackend>& disk : opened.disks) {
        machine.diskService().addDisk(*disk);
    }
    if (!terminal) {
        machine.startWithoutTerminal();
    } else if (!machine.start(error)) {
        complain(error);
        return exit_status::cannotStart;
    }
    ProgramPlan plan = line.unattended ? unattendedPlan(line, opened.disks.size()) : ProgramPlan{};
    const std::string reportPath = absoluteReportPath(line.reportPath);
    plan.report.path = reportPath.c_str();
    const std::string shownName = printableIdentityText(
        std::filesystem::path(line.reportPath).filename().string(), std::string::npos);
    plan.report.shownName = ReportName().appendBytes(shownName.data(), shownName.size());
    plan.display = terminal ? RunDisplay::screen : RunDisplay::lines;

    Program program(machine);
    const ProgramOutcome outcome = runProgram(program, plan);
    int status = exitStatusOf(outcome);
    machine.stop();
    const std::vector<std::string> unflushed = releaseDisks(opened);

    // The closing screen stays on the terminal.
    for (const std::string& screenLine : machine.screenLines()) {
        std::printf("%s\n", screenLine.c_str());
    }
    std::fflush(stdout);
    explainRefusals(opened, diskArguments);
    tellWhereTheReportWent(outcome, reportPath, machine);
    for (const std::string& path : unflushed) {
        complain(path + ": the last writes may not have reached the disk (flush failed)");
    }
    if (!unflushed.empty() && status != exit_status::aborted) {
        status = exit_status::runWithErrors;
    }
    if (status == exit_status::complete && diskArguments && !opened.refused.empty()) {
        status = exit_status::refusedDisk;
    }
    return status;
}
