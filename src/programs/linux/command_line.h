// The command line of the Linux program: what its main program is told, in
// the words of the program's plan (flow/main_flow.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "flow/main_flow.h"
#include "platform/linux/disks/disk_argument.h"
#include "platform/linux/disks/disk_opener.h"
#include "platform/linux/report_file.h"
#include "platform/linux/syslog/relp_delivery.h"

enum class CommandAction { run, help, version };

struct CommandLine {
    CommandAction action = CommandAction::run;
    // In the order given: BIOS drives 80h, 81h, ...
    std::vector<DiskRequest> disks;
    // --report=PATH: the report file; by default in the current directory.
    std::string reportPath = "KEHRWERK.LOG";
    // --no-report: there is no place for the report (the live system found
    // no partition for it); none is offered, none written.
    bool noReport = false;
    // --boot-medium=MAJ:MIN[,SERIAL]: never offered.
    BootMedium bootMedium;
    // --erase-all (with --unattended): every disk the program finds and
    // would offer, less those that --keep=DISK names (`kept`).
    bool eraseAll = false;
    std::vector<DiskRequest> kept;
    // --unattended: the DISKs erased with `settings`, without menu or question.
    bool unattended = false;
    // --passes=N, --unverified=N, --verify=N, within the menu's ranges.
    EraseSettings settings = defaultSettings;
    // --parallel: each phase of a pass sweeps every chosen disk at once.
    bool parallel = false;
    // --record=PATH: the run's record for programs is appended there (JSON
    // Lines); none when empty.
    std::string recordPath;
    // --certificate=DIR: a certificate of each erased disk is written there;
    // none when empty.
    std::string certificateFolder;
    // --spool=DIR: where the report and the record go when they cannot be
    // appended where they belong.
    std::string spoolFolder = "/var/lib/kehrwerk";
    // --lock-wait=SECONDS: how long another program's lock on the report or
    // the record is waited for.
    double lockWaitSeconds = reportLockWaitSeconds;
    // --syslog=HOST:PORT: the syslog server that the run's records are
    // delivered to over RELP.
    std::optional<SyslogServer> syslogServer;
    // --sanitize[=block|crypto|overwrite]: each chosen disk is first erased
    // by its drive, by the method named or the best it offers.
    SanitizeRequest sanitize = SanitizeRequest::none;
};

// What --help prints.
extern const char helpText[];

// Parses the arguments after the program's name as getopt_long does, in
// order: an option's value after "=" or as the next argument (--passes 3),
// a long option by any prefix that no other begins with; --help, -h and
// --version end the parsing (whatever follows), "--" makes every later
// argument a DISK. --disk=PATH is a DISK whose path is taken whole, commas
// included, without options. Without --unverified it is 1, or 0 for a single pass. On a
// bad command line returns nothing, with `error` one line: an unknown option,
// a bad DISK, a value outside its range or given twice, a setting without
// --unattended, or --unattended without DISK (it never erases the disks it
// finds, unless --erase-all says so); --erase-all without --unattended or
// with DISKs, --keep without --erase-all or with options, --report with
// --no-report, a --boot-medium that is not MAJ:MIN[,SERIAL].
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& arguments,
                                            std::string& error);
