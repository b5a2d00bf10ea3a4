/*
 * Feeds argument lists to parseCommandLine and checks both of its outcomes. An accepted list gives
 * a CommandLine whose fields are compared with the expected ones; a refused list gives no value
 * and leaves its reason in the error string passed in. Most tests here cover one group of options
 * and, where it matters, the defaults that hold without them, while the last pins the exact text
 * of the refusals. No disk is opened: paths and device numbers are only text here.
 */
#include "programs/linux/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table below: the arguments and what they must turn into. The settings are written
// in the order passes, unverified passes, verify count, so {100, 99, 9} stands for --passes=100
// --unverified=99 --verify=9.
struct Accepted {
    std::vector<std::string> arguments;
    CommandAction action;
    // Only the paths are expected here, without the options after the comma: "/dev/sdb,bios=chs"
    // must give the path "/dev/sdb".
    std::vector<std::string> disks;
    std::string reportPath;
    bool unattended;
    EraseSettings settings;
    // Stands last and has a default, so that rows without --parallel can leave it out of their
    // braces.
    bool parallel = false;
};

// Settings that are not given keep their defaults, whatever order the options come in: --verif=2
// alone gives {4, 1, 2}. Digits are read as decimal despite leading zeros, so 004 is four passes.
// --help and --version are accepted even where a later argument would be refused by itself, as
// --bogus and --passes=0 are, and a DISK named before --help is still in the result.
TEST(CommandLine, AcceptsDisksTheReportPlaceAndAnUnattendedPlan) {
    // The settings expected of rows that set none, taken from the program's own constant so that
    // those rows follow a change of the defaults; the rows with options spell out their numbers
    // and would have to be changed by hand.
    const EraseSettings d = defaultSettings;
    const std::vector<Accepted> cases = {
        {{}, CommandAction::run, {}, "KEHRWERK.LOG", false, d},
        {{"a.img", "/dev/sdb,bios=chs"},
         CommandAction::run,
         {"a.img", "/dev/sdb"},
         "KEHRWERK.LOG",
         false,
         d},
        {{"--report=/srv/logs/rack 7.log", "a.img"},
         CommandAction::run,
         {"a.img"},
         "/srv/logs/rack 7.log",
         false,
         d},
        {{"--report=x.log"}, CommandAction::run, {}, "x.log", false, d},
        {{"--unattended", "a.img", "b.img"},
         CommandAction::run,
         {"a.img", "b.img"},
         "KEHRWERK.LOG",
         true,
         d},
        {{"a.img", "--passes=100", "--unattended", "--unverified=99", "--verify=9"},
         CommandAction::run,
         {"a.img"},
         "KEHRWERK.LOG",
         true,
         {100, 99, 9}},
        {{"--unattended", "--passes=7", "--verify=0", "a.img"},
         CommandAction::run,
         {"a.img"},
         "KEHRWERK.LOG",
         true,
         {7, 1, 0}},
        // One pass leaves no room for an unverified one, as in the menu.
        {{"--unattended", "--passes=1", "a.img"},
         CommandAction::run,
         {"a.img"},
         "KEHRWERK.LOG",
         true,
         {1, 0, 1}},
        {{"--unattended", "--passes=3", "--unverified=0", "a.img"},
         CommandAction::run,
         {"a.img"},
         "KEHRWERK.LOG",
         true,
         {3, 0, 1}},
        {{"--unattended", "--passes=004", "a.img"},
         CommandAction::run,
         {"a.img"},
         "KEHRWERK.LOG",
         true,
         {4, 1, 1}},
        // After "--" even what looks like an option is a DISK.
        {{"--", "--unattended", "-h"},
         CommandAction::run,
         {"--unattended", "-h"},
         "KEHRWERK.LOG",
         false,
         d},
        {{"a.img", "--help", "--bogus"}, CommandAction::help, {"a.img"}, "KEHRWERK.LOG", false, d},
        {{"-h"}, CommandAction::help, {}, "KEHRWERK.LOG", false, d},
        {{"--version", "--passes=0"}, CommandAction::version, {}, "KEHRWERK.LOG", false, d},
        {{"--parallel", "a.img", "b.img"},
         CommandAction::run,
         {"a.img", "b.img"},
         "KEHRWERK.LOG",
         false,
         d,
         true},
        {{"a.img", "--unattended", "--parallel", "--passes=2"},
         CommandAction::run,
         {"a.img"},
         "KEHRWERK.LOG",
         true,
         {2, 1, 1},
         true},
        {{"--", "--parallel"}, CommandAction::run, {"--parallel"}, "KEHRWERK.LOG", false, d},
        // As getopt_long takes them: a value as the next argument, a long
        // option by a prefix of its own, and --disk=PATH whole, commas
        // included, in its place among the DISKs.
        {{"--unattended", "--passes", "3", "--report", "x.log", "a.img"},
         CommandAction::run,
         {"a.img"},
         "x.log",
         true,
         {3, 1, 1}},
        {{"--unatt", "--verif=2", "a.img", "--disk=/srv/rack 7,disk 2.img", "c.img"},
         CommandAction::run,
         {"a.img", "/srv/rack 7,disk 2.img", "c.img"},
         "KEHRWERK.LOG",
         true,
         {4, 1, 2}},
    };
    for (const Accepted& c : cases) {
        // The arguments joined with blanks name the failing row in the test's output, as the
        // checks below are the same lines for all rows.
        std::string joined;
        for (const std::string& a : c.arguments) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        std::string error;
        const std::optional<CommandLine> line = parseCommandLine(c.arguments, error);
        // Ends the test at a refused row, since the checks after it read through the optional,
        // which must hold a value.
        ASSERT_TRUE(line) << error;
        EXPECT_EQ(line->action, c.action);
        // The paths are gathered in the order of the command line, and the comparison is of whole
        // vectors, so a DISK that is missing, added or out of order fails the row.
        std::vector<std::string> disks;
        for (const DiskRequest& disk : line->disks) {
            disks.push_back(disk.path);
        }
        EXPECT_EQ(disks, c.disks);
        EXPECT_EQ(line->reportPath, c.reportPath);
        EXPECT_EQ(line->unattended, c.unattended);
        EXPECT_EQ(line->parallel, c.parallel);
        EXPECT_EQ(line->settings.passCount, c.settings.passCount);
        EXPECT_EQ(line->settings.unverifiedPasses, c.settings.unverifiedPasses);
        EXPECT_EQ(line->settings.verifyCount, c.settings.verifyCount);
    }
}

// What the live system hands the program: its medium, whether there is a
// place for the report, and an unattended run over every disk but some.
TEST(CommandLine, TakesTheBootMediumNoReportAndErasingAllButTheKept) {
    std::string error;
    // The medium's value is split at the comma into device number and serial. In
    // --keep=serial=LABKEEP the option's value starts after the first equals sign, so
    // "serial=LABKEEP" is what gets read as a disk named by its serial, while the other --keep is
    // read as a path.
    const std::optional<CommandLine> line = parseCommandLine(
        {"--boot-medium=8:16,KEHRWERKSTICK", "--no-report", "--unattended", "--erase-all",
         "--keep=serial=LABKEEP", "--keep=/dev/disk/by-path/pci-0000:00:05.0-ata-1"},
        error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->bootMedium.deviceNumber, "8:16");
    EXPECT_EQ(line->bootMedium.serial, "KEHRWERKSTICK");
    EXPECT_TRUE(line->noReport);
    EXPECT_TRUE(line->eraseAll);
    EXPECT_TRUE(line->disks.empty());
    // The number of kept disks must be right before the two are indexed, hence ASSERT and not
    // EXPECT.
    ASSERT_EQ(line->kept.size(), 2u);
    EXPECT_EQ(line->kept[0].serial, "LABKEEP");
    EXPECT_EQ(line->kept[1].path, "/dev/disk/by-path/pci-0000:00:05.0-ata-1");

    // The serial of the medium may be left out and is then empty. A DISK can be named by serial
    // too, and takes options after it: "serial=S1,fail-flush" gives the serial S1.
    const std::optional<CommandLine> plain =
        parseCommandLine({"--boot-medium=259:0", "serial=S1,fail-flush"}, error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->bootMedium.deviceNumber, "259:0");
    EXPECT_EQ(plain->bootMedium.serial, "");
    EXPECT_FALSE(plain->noReport);
    EXPECT_FALSE(plain->eraseAll);
    ASSERT_EQ(plain->disks.size(), 1u);
    EXPECT_EQ(plain->disks[0].serial, "S1");
}

// Where the run's records go beside the report, and how long a lock is
// waited for.
TEST(CommandLine, TakesTheRecordTheCertificatesTheSpoolAndTheLockWait) {
    std::string error;
    // Values are given in both forms on purpose, after an equals sign and as the next argument:
    // "/srv/pdf" and "5" must not end up among the DISKs.
    const std::optional<CommandLine> line =
        parseCommandLine({"--record=/srv/records/erasures.jsonl", "--certificate", "/srv/pdf",
                          "--spool=/media/KEHRWERK/spool", "--lock-wait", "5", "a.img"},
                         error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->recordPath, "/srv/records/erasures.jsonl");
    EXPECT_EQ(line->certificateFolder, "/srv/pdf");
    EXPECT_EQ(line->spoolFolder, "/media/KEHRWERK/spool");
    EXPECT_EQ(line->lockWaitSeconds, 5);

    // Without the options the record path and the certificate folder are empty, but the spool
    // folder and the lock wait have working defaults, a fixed folder and 60 seconds.
    const std::optional<CommandLine> plain = parseCommandLine({"a.img"}, error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->recordPath, "");
    EXPECT_EQ(plain->certificateFolder, "");
    EXPECT_EQ(plain->spoolFolder, "/var/lib/kehrwerk");
    EXPECT_EQ(plain->lockWaitSeconds, 60);
}

// The brackets keep the colons of an IPv6 address apart from the one before the port:
// "[fd00::2]:2514" gives the host fd00::2, without brackets, and the port 2514, kept as text.
// Without the option there is no server at all, rather than one with empty fields.
TEST(CommandLine, TakesTheSyslogServerOfTheRunsRecords) {
    std::string error;
    const std::optional<CommandLine> line =
        parseCommandLine({"--unattended", "--syslog=[fd00::2]:2514", "a.img"}, error);
    ASSERT_TRUE(line) << error;
    ASSERT_TRUE(line->syslogServer);
    EXPECT_EQ(line->syslogServer->host, "fd00::2");
    EXPECT_EQ(line->syslogServer->port, "2514");
    EXPECT_FALSE(parseCommandLine({"a.img"}, error)->syslogServer);
}

// A kind counts only after an equals sign. In "--sanitize a.img" the next argument is not taken
// for the kind, which would be refused, and the request is for the best one.
TEST(CommandLine, TakesTheDrivesOwnEraseWithOrWithoutItsKind) {
    const std::pair<std::vector<std::string>, SanitizeRequest> cases[] = {
        {{"a.img"}, SanitizeRequest::none},
        {{"--sanitize", "a.img"}, SanitizeRequest::best},
        {{"--unattended", "--sanitize=block", "a.img"}, SanitizeRequest::blockErase},
        {{"--sanitize=crypto", "a.img"}, SanitizeRequest::cryptoErase},
        {{"--sanitize=overwrite", "a.img"}, SanitizeRequest::overwrite},
    };
    for (const auto& [arguments, request] : cases) {
        std::string error;
        const std::optional<CommandLine> line = parseCommandLine(arguments, error);
        ASSERT_TRUE(line) << error;
        // The row is named by its first argument, so each row needs at least one.
        EXPECT_EQ(line->sanitize, request) << arguments[0];
    }
}

// The messages are compared whole, so a change of wording in the parser has to be made here too. A
// number is refused in two ways: 101 passes are out of range, while 99999, -1 and an empty value
// are called not a number. The range of --unverified depends on the passes and ends one below
// them: 0 to 3 with 4 passes, 0 to 0 with 1. An option's prefix must fit one option alone: --re
// could be --report or --record and is called unknown.
TEST(CommandLine, RefusesWithOneLineThatSaysWhy) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus (see kehrwerk --help)"},
        {{"-x", "a.img"}, "unknown option -x (see kehrwerk --help)"},
        {{"a.img,bios=pc"},
         "disk \"a.img,bios=pc\": bios= must be edd, noparams or chs, not \"pc\""},
        {{"--report"}, "--report needs =PATH"},
        {{"--report="}, "--report needs the path of a file: --report="},
        {{"--report=logs/"}, "--report needs the path of a file: --report=logs/"},
        {{"--report=logs/.."}, "--report needs the path of a file: --report=logs/.."},
        {{"--report=a.log", "--report=b.log"}, "--report given twice"},
        {{"--unattended"},
         "--unattended needs the DISKs to erase: it never erases the disks it finds"},
        {{"--passes=2", "a.img"},
         "--passes, --unverified and --verify are for --unattended; without it the menu sets "
         "them"},
        {{"--unattended", "--passes=0", "a.img"}, "--passes=N takes 1 to 100"},
        {{"--unattended", "--passes=101", "a.img"}, "--passes=N takes 1 to 100"},
        {{"--unattended", "--passes=99999", "a.img"}, "--passes=99999: not a number"},
        {{"--unattended", "--passes=-1", "a.img"}, "--passes=-1: not a number"},
        {{"--unattended", "--passes=", "a.img"}, "--passes=: not a number"},
        {{"--unattended", "a.img", "--passes"}, "--passes needs =N"},
        {{"--unattended", "--passes", "a.img"}, "--passes=a.img: not a number"},
        {{"--unattended", "--disk=", "a.img"}, "--disk needs =PATH"},
        {{"--record=a.jsonl", "--record", "b.jsonl"}, "--record given twice"},
        {{"--lock-wait=soon"}, "--lock-wait=soon: not a number of seconds"},
        {{"--re=x"}, "unknown option --re (see kehrwerk --help)"},
        {{"--unattended", "--verify=10", "a.img"}, "--verify=N takes 0 to 9"},
        {{"--unattended", "--verify=x", "a.img"}, "--verify=x: not a number"},
        {{"--unattended", "--passes=4", "--unverified=4", "a.img"},
         "--unverified=N takes 0 to 3 with 4 passes"},
        {{"--unattended", "--passes=1", "--unverified=1", "a.img"},
         "--unverified=N takes 0 to 0 with 1 passes"},
        {{"--unattended", "--verify=1", "--verify=2", "a.img"}, "--verify given twice"},
        {{"--boot-medium"}, "--boot-medium needs =MAJ:MIN[,SERIAL]"},
        {{"--boot-medium=sdb"}, "--boot-medium needs =MAJ:MIN[,SERIAL], not \"sdb\""},
        {{"--boot-medium=8:", "a.img"}, "--boot-medium needs =MAJ:MIN[,SERIAL], not \"8:\""},
        {{"--boot-medium=8:0", "--boot-medium=8:16"}, "--boot-medium given twice"},
        {{"--report=a.log", "--no-report"}, "--report and --no-report exclude each other"},
        {{"--erase-all"}, "--erase-all is for --unattended"},
        {{"--unattended", "--erase-all", "a.img"},
         "--erase-all takes no DISK: it erases every disk the program offers"},
        {{"--keep=/dev/sda"}, "--keep is for --erase-all"},
        {{"--unattended", "--keep=/dev/sda", "a.img"}, "--keep is for --erase-all"},
        {{"--unattended", "--erase-all", "--keep"}, "--keep needs =DISK"},
        {{"--unattended", "--erase-all", "--keep=serial=S,fail-flush"},
         "--keep takes a disk's path, stable name or serial=SERIAL, without options: "
         "serial=S,fail-flush"},
        {{"--syslog"}, "--syslog needs =HOST:PORT"},
        {{"--syslog=10.0.2.2"},
         "--syslog needs =HOST:PORT, the port from 1 to 65535: --syslog=10.0.2.2"},
        {{"--syslog=a:1", "--syslog=b:2"}, "--syslog given twice"},
        {{"--sanitize=secure", "a.img"},
         "--sanitize takes block, crypto or overwrite, not \"secure\""},
        {{"--sanitize", "--sanitize=block", "a.img"}, "--sanitize given twice"},
    };
    for (const auto& c : cases) {
        // A fresh string for every row, so that the message of the row before cannot pass for this
        // one's.
        std::string error;
        // EXPECT lets the remaining rows run after a failure; nothing below reads the result, so
        // none is needed.
        EXPECT_FALSE(parseCommandLine(c.arguments, error)) << c.arguments[0];
        EXPECT_EQ(error, c.error) << c.arguments[0];
    }
}

}  // namespace
