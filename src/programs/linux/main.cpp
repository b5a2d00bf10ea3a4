// kehrwerk [DISK ...]: the program on a Linux machine, its disks named on the
// command line or found on the machine.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "base/program_version.h"
#include "flow/main_flow.h"
#include "flow/program.h"
#include "operator/sweep_lines.h"
#include "platform/linux/cp437_glyphs.h"
#include "platform/linux/disks/disk_opener.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/machine_facts.h"
#include "platform/linux/report_file.h"
#include "platform/linux/terminal/character_set.h"
#include "platform/pc/bios_disk_service.h"
#include "programs/linux/certificate.h"
#include "programs/linux/chosen_disks.h"
#include "programs/linux/closing_messages.h"
#include "programs/linux/command_line.h"
#include "programs/linux/record_delivery.h"
#include "programs/linux/record_files.h"
#include "programs/linux/run_record.h"
#include "programs/linux/shown_paths.h"

namespace {
// The room a run's report may take, and its record: the file system of each
// must have it free before an unattended run begins.
constexpr uint64_t roomForReport = 64 * 1024;
constexpr uint64_t roomForRecord = offeredDiskLimit * (longestRecordLine + 1);

// How the run is shown: on the run screen, or, when no one watches a screen,
// as lines on standard output.
enum class RunDisplay { screen, lines };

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

// Opens /dev/null in place of each standard descriptor that the caller left
// closed (`2>&-`), so that no disk or file that the program opens takes its
// number: what is meant for standard output or error would be written into
// it. False when that cannot be done.
bool fillClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDWR) != fd) {
            return false;
        }
    }
    return true;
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
    for (std::size_t i = 0; i < diskCount && i < static_cast<std::size_t>(maxDisks); ++i) {
        plan.drives[plan.driveCount++] = static_cast<uint8_t>(firstHardDisk + i);
    }
    return plan;
}

// Standard descriptors, signals and locale as the program's output needs
// them: each closed descriptor filled, SIGPIPE held back, and the locale
// chosen before the first line on standard error, which is written for it.
// False when a closed descriptor cannot be filled.
bool prepareStandardStreams() {
    if (!fillClosedStandardDescriptors()) {
        return false;
    }
    holdBrokenPipes(true);
    chooseLocale();
    return true;
}

// The command line, or the exit status where it is answered at once: one
// that cannot be read (after saying why), --help and --version.
std::variant<CommandLine, int> readCommandLine(int argc, char** argv) {
    std::string error;
    std::optional<CommandLine> parsed =
        parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!parsed) {
        complain(error);
        return exit_status::usage;
    }
    if (parsed->action == CommandAction::help) {
        std::fputs(helpText, stdout);
        return exit_status::complete;
    }
    if (parsed->action == CommandAction::version) {
        // The screen's "V1.0" without its V.
        std::printf("kehrwerk %s\n", programVersion + 1);
        return exit_status::complete;
    }
    return std::move(*parsed);
}

// The exit status of a run that cannot start before any disk is opened: an
// attended run without a terminal, and an unattended one that could not
// leave its report; none when it can start.
std::optional<int> refuseBeforeOpening(const CommandLine& line, bool terminal,
                                       const std::string& reportPath) {
    if (!terminal && !line.unattended) {
        std::fprintf(stderr, "kehrwerk: needs a terminal on standard input and output.\n");
        return exit_status::cannotStart;
    }
    // No one is there to answer a retry: an unattended run that could not
    // leave its report erases nothing. Nor does one without a place for it:
    // the report is all that tells afterwards what was erased.
    if (line.unattended && line.noReport) {
        complain("--unattended needs a place for the report, not --no-report; nothing was written");
        return exit_status::reportNotWritten;
    }
    if (!line.unattended) {
        return std::nullopt;
    }
    // Each place is locked as its append will be and let go again: the run
    // does not hold up every other machine that shares the file.
    const std::pair<const char*, const std::string*> places[] = {{"report", &reportPath},
                                                                 {"record", &line.recordPath}};
    for (const auto& [what, path] : places) {
        if (path->empty()) {
            continue;
        }
        const uint64_t room = *path == reportPath ? roomForReport : roomForRecord;
        if (const std::string fault = appendPlaceFault(*path, line.lockWaitSeconds, room);
            !fault.empty()) {
            complain(std::string("the ") + what + " cannot be appended to " + *path + ": " + fault +
                     "; nothing was written");
            return exit_status::reportNotWritten;
        }
    }
    return std::nullopt;
}

// Whether a refused disk keeps an unattended run from starting: every DISK
// named must be offered; with --erase-all every disk found but the boot
// medium, the report's and the kept ones (and every --keep found).
bool refusalStopsUnattendedRun(const CommandLine& line, const OpenedDisks& opened) {
    return std::any_of(opened.refused.begin(), opened.refused.end(),
                       [&line](const RefusedDisk& refused) {
                           const RefusalKind kind = refused.reason.kind;
                           return !line.eraseAll ||
                                  (kind != RefusalKind::bootMedium && kind != RefusalKind::kept &&
                                   kind != RefusalKind::holdsReport);
                       });
}

// Without a disk to offer, or unattended without every disk it must erase,
// there is nothing to ask and nothing is written: the disks are released
// and the exit status says why. None when the run can go on.
std::optional<int> refuseWithoutDisks(const CommandLine& line, const OpenedDisks& opened) {
    const bool stopped = line.unattended && refusalStopsUnattendedRun(line, opened);
    if (!opened.disks.empty() && !stopped) {
        return std::nullopt;
    }
    const bool diskArguments = !line.disks.empty();
    explainRefusals(opened, diskArguments);
    if (!opened.disks.empty()) {
        complain(line.eraseAll ? "nothing was written: --erase-all erases only when every disk it "
                                 "finds is offered, but the boot medium, the report's and the kept"
                               : "nothing was written: --unattended erases only when every DISK is "
                                 "offered");
    }
    releaseDisks(opened);
    return diskArguments || stopped ? exit_status::refusedDisk : exit_status::cannotStart;
}

// How the run is shown: on the terminal, taken for the run's screen, or as
// lines on standard output where there is no terminal or an unattended run
// cannot take it. None when an attended run cannot take the terminal (after
// saying why).
std::optional<RunDisplay> takeDisplay(LinuxPlatform& machine, bool unattended, bool terminal) {
    if (terminal) {
        std::string error;
        holdBrokenPipes(false);
        if (machine.start(error)) {
            return RunDisplay::screen;
        }
        holdBrokenPipes(true);
        if (!unattended) {
            complain(error);
            return std::nullopt;
        }
        // No one watches an unattended run: its lines will do.
        complain(error + "; the run is shown as lines on standard output");
    }
    // The lines of the run go to standard output; should it break, they are
    // dropped and the run goes on.
    machine.startWithoutTerminal();
    return RunDisplay::lines;
}

// The plan of the run: the operator's, or unattended every opened disk with
// the settings given, shown on the screen or through `lines`. It points into
// `reportPath` and at `lines`, `journal` and `drives`, which must outlive it.
ProgramPlan planOf(const CommandLine& line, std::size_t diskCount, RunOperator* lines,
                   SweepJournal& journal, const std::string& reportPath,
                   const std::string& shownName, DriveErasure& drives) {
    ProgramPlan plan = line.unattended ? unattendedPlan(line, diskCount) : ProgramPlan{};
    if (line.parallel) {
        sweepDisksTogether(plan);
    }
    keepJournal(plan, journal);
    sanitizeBeforePasses(plan, drives, line.sanitize);
    plan.report.path = line.noReport ? nullptr : reportPath.c_str();
    plan.report.shownName = ReportName().appendBytes(shownName.data(), shownName.size());
    plan.lines = lines;
    return plan;
}

// What the end of a run leaves to be told.
struct RunLeftovers {
    // Each chosen disk opened by someone during the run, and who.
    std::vector<std::pair<std::string, HoldingProcess>> openedMeanwhile;
    // The disks whose last writes may not have reached the medium.
    std::vector<std::string> unflushed;
};

// Ends the run: the terminal given back, the disks released, and the
// closing screen left on the terminal.
RunLeftovers closeRun(LinuxPlatform& machine, const OpenedDisks& opened, const ChosenDisks& chosen,
                      bool erased) {
    // Before the messages held back during the run are printed.
    holdBrokenPipes(true);
    machine.stop();
    RunLeftovers left;
    if (erased) {
        left.openedMeanwhile = chosen.openedMeanwhile();
    }
    left.unflushed = releaseDisks(opened);
    for (const std::string& screenLine : machine.screenLines()) {
        std::printf("%s\n", screenLine.c_str());
    }
    std::fflush(stdout);
    return left;
}

// The report and the record of a run that could not be appended where they
// belong: in a file each in the spool folder, and on standard output; where
// they went on standard error. An attended run's operator has the closing
// screen before them on the terminal: there they go to standard output only
// where the spool folder cannot take them.
void spoolRecords(const CommandLine& line, const Program& program,
                  const std::vector<RecordLine>& records) {
    const std::string report = line.noReport ? std::string() : reportText(program);
    const std::string record = recordText(records);
    const std::string stem =
        "kehrwerk-" + (records.empty() ? std::to_string(getpid()) : records.front().recordId);
    const Spooled spooled = spoolTexts(line.spoolFolder, stem, report, record);
    const bool printed = line.unattended || isatty(STDOUT_FILENO) == 0 || !spooled.failure.empty();
    if (printed) {
        std::fwrite(report.data(), 1, report.size(), stdout);
        std::fwrite(record.data(), 1, record.size(), stdout);
        std::fflush(stdout);
    }
    for (const std::string& path : spooled.paths) {
        complain("the " + std::string(path.ends_with(".log") ? "report" : "record") +
                 " of the run was written to " + path + (printed ? " and to standard output" : ""));
    }
    if (!spooled.failure.empty()) {
        complain("the spool folder cannot take the run's records: " + spooled.failure +
                 "; they stand on standard output only");
    }
}

// The run's records beside the screen: its record for programs appended to
// the file of --record, a certificate of each erased disk in the folder of
// --certificate, and where the report or the record could not be appended,
// both in the spool folder and on standard output. The exit status after
// them: a complete run whose report, record or certificate was not written
// counts as one whose report was not written. The run's record lines go to
// `lines`, for the syslog server.
int keepRecords(const CommandLine& line, const Program& program, const OpenedDisks& opened,
                const RecordJournal& journal, std::pair<timespec, timespec> runTimes,
                const ProgramOutcome& outcome, int status, std::vector<RecordLine>& lines) {
    const std::vector<DiskRecordFacts> disks = diskRecords(program, opened, journal);
    const std::pair<timespec, timespec> times = sweepTimes(disks, runTimes);
    RunFacts run{machineFacts(), clockSynchronised(), times.first,
                 times.second,   program.settings,    status};
    const auto downgraded = [&run] {
        if (run.exitStatus == exit_status::complete) {
            run.exitStatus = exit_status::reportNotWritten;
        }
    };
    std::string recordFailure;
    if (!line.recordPath.empty()) {
        recordFailure =
            appendRecordLines(line.recordPath, runRecordLines(run, disks), line.lockWaitSeconds);
        if (recordFailure.empty()) {
            complain("the record of the run was appended to " + line.recordPath);
        } else {
            complain("the record of the run was NOT appended to " + line.recordPath + ": " +
                     recordFailure);
            downgraded();
        }
    }
    if (!line.certificateFolder.empty()) {
        for (const DiskRecordFacts& disk : disks) {
            if (!certified(disk)) {
                continue;
            }
            const std::string path = line.certificateFolder + "/" + certificateName(disk);
            const std::string pdf = certificatePdf(run, disk);
            const std::string failure =
                pdf.empty() ? std::string("libharu could not make it") : writeNewFile(path, pdf);
            if (failure.empty()) {
                complain("the certificate of " + disk.path + " was written to " + path);
            } else {
                complain("the certificate of " + disk.path + " was NOT written to " + path + ": " +
                         failure);
                downgraded();
            }
        }
    }
    const bool reportLost = outcome.report == ReportOutcome::notWritten;
    if (reportLost) {
        downgraded();
    }
    lines = runRecordLines(run, disks);
    if (reportLost || !recordFailure.empty()) {
        spoolRecords(line, program, lines);
    }
    return run.exitStatus;
}

// The exit status `status` of the run, after its report and each disk's
// record line (`lines`) went to the syslog server of --syslog, where there
// is one and the run made a report or a record: a complete run whose
// records did not all get there counts as one whose report was not written.
int deliverReport(const CommandLine& line, const LinuxPlatform& machine,
                  const std::vector<RecordLine>& lines, int status) {
    if (!line.syslogServer || (machine.reportText().empty() && lines.empty())) {
        return status;
    }
    std::vector<RunRecordText> records;
    if (!machine.reportText().empty()) {
        records.push_back(reportRecord(machine.reportText()));
    }
    for (const RecordLine& record : lines) {
        records.push_back({record.recordId, "record", record.text});
    }
    const bool delivered = deliverRunRecords(*line.syslogServer, records, thisRunsOrigin());
    return !delivered && status == exit_status::complete ? exit_status::reportNotWritten : status;
}

// The run over the opened disks, from the machine's start to the closing
// messages and the delivery of its report; its exit status.
int eraseWith(const CommandLine& line, const OpenedDisks& opened, const std::string& reportPath,
              bool terminal) {
    LinuxPlatform machine(line.lockWaitSeconds);
    for (const std::unique_ptr<DiskBackend>& disk : opened.disks) {
        machine.diskService().addDisk(*disk);
    }
    ChosenDisks chosen(opened);
    machine.checkEraseWith([&chosen](std::size_t disk) { return chosen.vetoOf(disk); });
    std::vector<DriveSanitize*> sanitizers;
    for (const std::unique_ptr<DriveSanitize>& sanitizer : opened.sanitizers) {
        sanitizers.push_back(sanitizer.get());
    }
    machine.eraseDrivesWith(std::move(sanitizers));
    const std::optional<RunDisplay> display = takeDisplay(machine, line.unattended, terminal);
    if (!display) {
        return exit_status::cannotStart;
    }
    // Shown in the question as the screen shows an image's name.
    const std::string shownName =
        cp437TextOf(std::filesystem::path(line.reportPath).filename().string());
    Program program(machine);
    std::vector<std::string> paths;
    for (const DiskClaim& claim : opened.claims) {
        paths.push_back(claim.path);
    }
    const std::vector<DiskPathText> shown = shownPaths(paths);
    SweepLines lines(program.console, program.clock, shown.data());
    RecordJournal journal;
    const timespec runStart = realTimeNow();
    ProgramOutcome outcome = runProgram(
        program, planOf(line, opened.disks.size(), *display == RunDisplay::lines ? &lines : nullptr,
                        journal, reportPath, shownName, machine));
    const timespec runEnd = realTimeNow();
    const RunLeftovers left = closeRun(machine, opened, chosen, outcome.erased);

    const bool diskArguments = !line.disks.empty();
    explainRefusals(opened, diskArguments);
    explainRefusedChecks(chosen, outcome.eraseRefused);
    nameOpenersDuringRun(left.openedMeanwhile);
    if (outcome.erased) {
        explainUnreachedSectors(program, opened);
        explainDriveErases(program.diskTable, opened);
    }
    nameHiddenSectors(program.diskTable, opened, outcome.erased);
    tellWhereTheReportWent(outcome, reportPath, machine);
    nameUnflushedDisks(left.unflushed);
    outcome.diskNotOffered = diskArguments && !opened.refused.empty();
    outcome.flushFailed = !left.unflushed.empty();
    int status = exitStatusOf(outcome);
    std::vector<RecordLine> recordLines;
    if (outcome.erased) {
        status = keepRecords(line, program, opened, journal, {runStart, runEnd}, outcome, status,
                             recordLines);
    }
    return deliverReport(line, machine, recordLines, status);
}
}  // namespace

int main(int argc, char** argv) {
    if (!prepareStandardStreams()) {
        return exit_status::cannotStart;
    }
    const std::variant<CommandLine, int> read = readCommandLine(argc, argv);
    if (const int* answered = std::get_if<int>(&read)) {
        return *answered;
    }
    const CommandLine& line = std::get<CommandLine>(read);
    const bool terminal = isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
    const std::string reportPath =
        line.noReport ? std::string() : absoluteReportPath(line.reportPath);
    if (const std::optional<int> refused = refuseBeforeOpening(line, terminal, reportPath)) {
        return *refused;
    }
    if (line.noReport) {
        complain("there is no place for the report of a run (--no-report): none will be written");
    }
    // A disk that holds the report is never offered: writing the report
    // would open it during the run.
    const OpenedDisks opened = line.disks.empty()
                                   ? discoverDisks(reportPath, line.bootMedium, line.kept)
                                   : openDisks(line.disks, reportPath, line.bootMedium);
    if (const std::optional<int> refused = refuseWithoutDisks(line, opened)) {
        return *refused;
    }
    return eraseWith(line, opened, reportPath, terminal);
}
