/*
 * Turns the program's arguments into a CommandLine, or into nothing and one line that says what is
 * wrong. parseCommandLine lets getopt_long walk a private copy of the arguments and hands each
 * result to parseDiskArgument or to Parser, which converts one option at a time and stores it. The
 * first problem ends the parsing. Rules that involve several options wait for
 * Parser::checkSettings after the last argument, because options may come in any order. The option
 * codes link the parts: they are what getopt_long returns, what the switches choose by and the
 * index into Parser::given.
 */
#include "programs/linux/command_line.h"

#include <getopt.h>

#include <cstdint>
#include <iterator>

// A const array at namespace scope would be local to its source file; the extern declaration in
// the header is what lets other files link to it. The ranges and defaults quoted here are plain
// text, whereas checkSettings tests against maxPassCount and maxVerifyCount, so a changed limit
// has to be carried over by hand.
const char helpText[] =
    "Usage: kehrwerk [--parallel] [--report=PATH] [--syslog=HOST:PORT] [DISK ...]\n"
    "       kehrwerk --unattended [--parallel] [--passes=N] [--unverified=N]\n"
    "                [--verify=N] [--report=PATH] [--syslog=HOST:PORT] DISK ...\n"
    "       kehrwerk --unattended [...] --erase-all [--keep=DISK ...]\n"
    "       kehrwerk --help | --version\n"
    "  with --no-report in place of --report, and --boot-medium=MAJ:MIN[,SERIAL],\n"
    "  --sanitize[=block|crypto|overwrite], --record=PATH, --certificate=DIR,\n"
    "  --spool=DIR, --lock-wait=SECONDS\n"
    "Overwrites every sector of the chosen disks, pass after pass, on an emulated PC\n"
    "whose BIOS drives 80h, 81h, ... are the DISKs in the order given.\n"
    "\n"
    "  --report=PATH             append the report of a run to PATH instead of\n"
    "                            KEHRWERK.LOG in the current directory\n"
    "  --record=PATH             append the run's record for programs to PATH: one\n"
    "                            JSON object per chosen disk and line (see\n"
    "                            kehrwerk(8), RECORD)\n"
    "  --certificate=DIR         write a PDF certificate of each erased disk into\n"
    "                            DIR, named by its record id and serial number\n"
    "  --spool=DIR               where the report and the record are written, and\n"
    "                            on standard output, when they cannot be appended\n"
    "                            where they belong (default /var/lib/kehrwerk);\n"
    "                            the exit status is then 5\n"
    "  --lock-wait=SECONDS       how long another program's lock on the report or\n"
    "                            the record is waited for (default 60)\n"
    "  --no-report               there is no place for the report: the start\n"
    "                            screen says so, and no report is offered or\n"
    "                            written (an unattended run refuses to start)\n"
    "  --boot-medium=MAJ:MIN[,SERIAL]\n"
    "                            the medium the machine booted from: the block\n"
    "                            device of that device number, and any disk of\n"
    "                            that serial number, is refused as \"the boot\n"
    "                            medium\" before anything else and never opened\n"
    "  --syslog=HOST:PORT        also deliver the report of a run and each disk's\n"
    "                            record line to the syslog server at HOST:PORT\n"
    "                            over RELP (rsyslog's imrelp), as RFC 5424\n"
    "                            messages of at most 8096 octets, each with its\n"
    "                            record id; a message is sent again until the\n"
    "                            server acknowledges it, the records printed\n"
    "                            meanwhile (Ctrl-C gives up: exit status 5)\n"
    "  --unattended              erase exactly the DISKs named, without menu or\n"
    "                            question, and append the report without asking;\n"
    "                            nothing is written unless every DISK is offered.\n"
    "                            Without a terminal, a line per sweep and one every\n"
    "                            ten seconds go to standard output\n"
    "  --erase-all               (with --unattended, without DISK) erase every\n"
    "                            disk the program finds and would offer, never\n"
    "                            the boot medium or the disk of the report file;\n"
    "                            nothing is written if any other is refused\n"
    "  --keep=DISK               (with --erase-all, repeatable) leave this disk\n"
    "                            out, unopened: a path, a stable name or\n"
    "                            serial=SERIAL, without options; nothing is\n"
    "                            written if it cannot be found\n"
    "  --passes=N                passes in all, 1 to 100 (default 4)\n"
    "  --unverified=N            the first N passes are not read back, 0 to\n"
    "                            passes-1 (default 1, or 0 for a single pass)\n"
    "  --verify=N                read-backs of every other pass, 0 to 9 (default 1)\n"
    "  --parallel                (with or without --unattended) sweep the chosen\n"
    "                            disks at once, not one after another: each pass\n"
    "                            writes all of them together and ends when the last\n"
    "                            is written and flushed, then reads them back\n"
    "                            together, repetition after repetition. The upper\n"
    "                            bar shows the least advanced disk, the lower bar,\n"
    "                            speed and time count every disk's bytes, each\n"
    "                            disk's errors stay on its own rows, and an abort\n"
    "                            stops every disk after the block that was due on\n"
    "                            it. After an abort the report's position is the\n"
    "                            lowest that any disk at work had reached\n"
    "  --sanitize[=block|crypto|overwrite]\n"
    "                            before the passes, have each chosen disk erased by\n"
    "                            its drive (ATA SANITIZE, NVMe Sanitize or Format\n"
    "                            NVM with secure erase, SCSI SANITIZE), which also\n"
    "                            reaches a flash drive's spare and retired blocks\n"
    "                            that overwriting does not: by the method named, or\n"
    "                            block erase, else crypto erase, else the drive's\n"
    "                            own overwrite. It cannot be stopped once sent. A\n"
    "                            drive that does not offer it is swept all the same\n"
    "                            (exit status 7); one whose erase fails is not swept\n"
    "                            (exit status 3)\n"
    "  An option's value may follow it as the next argument (--passes 3), but\n"
    "  --sanitize takes its kind only after = (--sanitize=block); a long option\n"
    "  may be shortened to a prefix of its own (--unatt).\n"
    "\n"
    "  DISK = PATH[,OPTION...]   a whole-disk block device (/dev/sdb, /dev/nvme0n1,\n"
    "                            /dev/loop3) or a disk image file\n"
    "  --disk=PATH               the same, its PATH taken whole (commas included),\n"
    "                            without options, in its place among the DISKs\n"
    "  DISK = serial=SERIAL[,OPTION...]\n"
    "                            the whole disk that tells this serial number\n"
    "                            (refused when none does, or more than one)\n"
    "  /dev/disk/by-id/NAME, /dev/disk/by-path/NAME\n"
    "                            where no such link exists (no udev), the whole\n"
    "                            disk that udev would give this name: ata-,\n"
    "                            nvme-, usb-, virtio-; pci-...-ata-, -nvme-,\n"
    "                            -scsi-, -usb-...\n"
    "  sector=N                  sector size of an image file (default 512); the\n"
    "                            image's size must be a whole number of sectors\n"
    "  bios=edd|noparams|chs     extensions with sizes (default), extensions whose\n"
    "                            function 48h fails, or cylinder/head/sector only;\n"
    "                            the last two need 512-byte sectors and, like an\n"
    "                            old BIOS, reach only the whole cylinders of its\n"
    "                            geometry, at most 8422686720 bytes (about 8.4 GB):\n"
    "                            the sectors beyond stay UNERASED, and their count\n"
    "                            is named on exit for each disk of the run and in\n"
    "                            the report; the exit status is then 7\n"
    "  unshared                  DANGEROUS: an image on a file system that keeps its\n"
    "                            bytes out of sight (FUSE, a network file system)\n"
    "                            is taken at your word that nothing else uses them\n"
    "\n"
    "Options of a DISK for testing: faults laid over the disk\n"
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
    "At most 16 disks are offered. A DISK that is not offered is named with the\n"
    "reason on exit: in use (mounted, swap, held by another block device or by a\n"
    "program, an image that any program, FUSE daemon, loop device or mount has\n"
    "open, a loop device whose backing file is in use), an image on FUSE or a\n"
    "network file system, one whose data lies in an overlay's lower layer, the\n"
    "disk of the report file, one an ordinary user cannot tell is free, a\n"
    "partition, read-only, named twice, the 17th and later, ...\n"
    "Without DISK, the machine's whole-disk block devices that can be opened for\n"
    "exclusive use are offered, its own disks before its loop devices; the others\n"
    "are named, with the reason, on exit.\n"
    "When no disk can be offered, the program names the refused ones and ends.\n"
    "After Ja (unattended: before the run) every chosen disk is checked again: if\n"
    "one was taken up meanwhile (opened, mounted, bound to a loop device), nothing\n"
    "is written, it is named with the reason and the exit status is 6.\n"
    "Each disk is checked once more right before its first write; one that fails\n"
    "then is not written at all, the run goes on with the others, the report says\n"
    "why it was not erased, it is named with the reason on exit, and the exit\n"
    "status is 6.\n"
    "An ATA disk is asked for its identity and for the sectors it hides behind a\n"
    "Host Protected Area (HPA) or Device Configuration Overlay (DCO); they are\n"
    "shown, reported and named on exit, and left as they are: no run erases them\n"
    "(exit status 7).\n"
    "The report of a run is appended to KEHRWERK.LOG in the current directory, or\n"
    "to the PATH of --report; standard error says where it went, or, after Nein,\n"
    "where it would have gone.\n"
    "\n"
    "Exit status:\n"
    "  0  the run was complete without errors, or the menu was left without a run\n"
    "  1  the program could not start (no terminal, no memory, unknown terminal),\n"
    "     or it found no disk to offer\n"
    "  2  bad command line\n"
    "  3  the run was complete, with errors (a failed flush among them)\n"
    "  4  the run was aborted\n"
    "  5  the report or the record was not written after a file error or a\n"
    "     lock held too long (they went to the spool folder and standard output),\n"
    "     a certificate was not written, or the report was not delivered to the\n"
    "     syslog server\n"
    "  6  a DISK that was named was not offered, a chosen disk failed the check\n"
    "     after Ja and nothing was written, or a chosen disk failed it at its first\n"
    "     write and was not erased\n"
    "  7  the run was complete, but left sectors it could not reach: hidden by HPA\n"
    "     or DCO, beyond the reach of bios=chs or bios=noparams, or, with\n"
    "     --sanitize, a drive that did not erase itself\n"
    "  When several apply, the most serious in the order 4, 6, 3, 7, 5; also when\n"
    "  standard error is a pipe that is no longer read (the lines it does not take\n"
    "  are dropped).\n";

namespace {
// The options' codes for getopt_long beyond the short -h.
enum OptionCode : int {
    // The same value that getopt_long returns for the short -h, so both spellings arrive as one
    // code.
    helpCode = 'h',
    // The codes from here on lie above every character value, so they cannot be mistaken for 'h',
    // for the ':' and '?' that report errors, or for the 1 that marks a plain argument.
    versionCode = 256,
    unattendedCode,
    parallelCode,
    noReportCode,
    eraseAllCode,
    reportCode,
    bootMediumCode,
    keepCode,
    // This code and the next two must stay adjacent and in this order: Parser::setting subtracts
    // passesCode to get an index from 0 to 2 into its table of fields.
    passesCode,
    unverifiedCode,
    verifyCode,
    recordCode,
    certificateCode,
    diskCode,
    lockWaitCode,
    spoolCode,
    syslogCode,
    // Must stay the last and highest code, since Parser::given is sized from it. Counting up from
    // 256 it is 273, which gives 274 flags; a code added after it would index past the end of that
    // array.
    sanitizeCode,
};

// With a null flag pointer in each entry, getopt_long returns the code in the last column instead
// of storing it somewhere. The entry of zeros marks the end of the table for getopt_long, so new
// options go before it.
constexpr option longOptions[] = {
    {"help", no_argument, nullptr, helpCode},
    {"version", no_argument, nullptr, versionCode},
    {"unattended", no_argument, nullptr, unattendedCode},
    {"parallel", no_argument, nullptr, parallelCode},
    {"no-report", no_argument, nullptr, noReportCode},
    {"erase-all", no_argument, nullptr, eraseAllCode},
    {"report", required_argument, nullptr, reportCode},
    {"boot-medium", required_argument, nullptr, bootMediumCode},
    {"keep", required_argument, nullptr, keepCode},
    {"passes", required_argument, nullptr, passesCode},
    {"unverified", required_argument, nullptr, unverifiedCode},
    {"verify", required_argument, nullptr, verifyCode},
    {"record", required_argument, nullptr, recordCode},
    {"certificate", required_argument, nullptr, certificateCode},
    {"disk", required_argument, nullptr, diskCode},
    {"lock-wait", required_argument, nullptr, lockWaitCode},
    {"spool", required_argument, nullptr, spoolCode},
    {"syslog", required_argument, nullptr, syslogCode},
    {"sanitize", optional_argument, nullptr, sanitizeCode},
    {nullptr, 0, nullptr, 0},
};

// What an option that takes a value needs, for the line that says it is missing.
const char* valueOf(int code) {
    // Only options declared with required_argument can be reported as lacking a value. A new one
    // whose value is not a number needs a case here, or its message will ask for N.
    switch (code) {
        case reportCode:
        case recordCode:
            return "PATH";
        case bootMediumCode:
            return "MAJ:MIN[,SERIAL]";
        case keepCode:
            return "DISK";
        case certificateCode:
        case spoolCode:
            return "DIR";
        case diskCode:
            return "PATH";
        case lockWaitCode:
            return "SECONDS";
        case syslogCode:
            return "HOST:PORT";
        // Serves --passes, --unverified and --verify.
        default:
            return "N";
    }
}

// Finds the long name for a code by searching longOptions, so that messages spell an option as the
// table does, even if the user shortened it: --unv=x is reported as --unverified=x.
const char* nameOf(int code) {
    for (const option& known : longOptions) {
        // The closing entry of the table has a null name. Callers append the result to a
        // std::string, which must not be given a null pointer.
        if (known.val == code && known.name != nullptr) {
            return known.name;
        }
    }
    return "?";
}

// A decimal count of at most four digits; -1 when it is none.
int countOf(const std::string& value) {
    // Four digits keep the result at 9999 or less, so the sum below cannot overflow and
    // Parser::setting can narrow it to int16_t without loss. Leading zeros count as digits: "0030"
    // is 30, but "00030" is refused.
    constexpr std::size_t longest = 4;
    if (value.empty() || value.size() > longest) {
        return -1;
    }
    int count = 0;
    for (char c : value) {
        // Signs, spaces and decimal points are refused as well, so a result of 0 or more means
        // that the whole text was digits.
        if (c < '0' || c > '9') {
            return -1;
        }
        // For "250" the count goes 2, 25, 250.
        count = count * 10 + (c - '0');
    }
    return count;
}

// Looks at the text alone, not at the file system: what follows the last slash must be able to
// name a file. "logs/run.txt" and "run.txt" pass; "logs/", "." and "logs/.." do not.
bool namesAFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return !name.empty() && name != "." && name != "..";
}

// "8:16" or "259:0".
bool isDeviceNumber(const std::string& text) {
    // Splits at the first colon. A second one ends up in the right-hand part and fails the digit
    // test there, so "8:1:6" is refused, as is "8:" with its empty part.
    const std::size_t colon = text.find(':');
    const auto digits = [](const std::string& part) {
        // Each part may have one to seven digits; only the form is tested, not whether such a
        // device exists.
        constexpr std::size_t longest = 7;
        return !part.empty() && part.size() <= longest &&
               part.find_first_not_of("0123456789") == std::string::npos;
    };
    // The test for npos has to come first: without a colon, colon + 1 would wrap around to 0 and
    // the second part would be the whole text.
    return colon != std::string::npos && digits(text.substr(0, colon)) &&
           digits(text.substr(colon + 1));
}

// The state of one parse. Its methods return true when they have accepted their input, and false
// with the reason in `error`; the caller must then stop, as `line` may be half filled.
struct Parser {
    // Starts with the defaults from CommandLine, so an option that is not given leaves its default
    // in place.
    CommandLine line;
    // Indexed by option code. It is set through once(), so it holds no answer for options that do
    // not go through there, such as --unattended or --disk. checkSettings needs it to tell a value
    // that was typed from an equal default.
    bool given[sanitizeCode + 1] = {};
    std::string error;

    // Returns false so that a caller can set the message and leave in one statement.
    bool fail(const std::string& text) {
        error = text;
        return false;
    }

    // An option that may be given once: false, with `error` set, the
    // second time.
    bool once(int code) {
        // A repetition is refused even when both values agree, as in --passes=3 --passes=3, so
        // neither silently wins.
        if (given[code]) {
            return fail(std::string("--") + nameOf(code) + " given twice");
        }
        given[code] = true;
        return true;
    }

    bool bootMedium(const std::string& value) {
        if (!once(bootMediumCode)) {
            return false;
        }
        // Without a comma this is npos, and substr(0, npos) then yields the whole value.
        // "8:16,AB1" gives the number "8:16" and the serial "AB1"; further commas remain part of
        // the serial.
        const std::size_t comma = value.find(',');
        const std::string number = value.substr(0, comma);
        if (!isDeviceNumber(number)) {
            return fail("--boot-medium needs =MAJ:MIN[,SERIAL], not \"" + value + "\"");
        }
        line.bootMedium.deviceNumber = number;
        // When only the number was given, the serial keeps its initial value.
        if (comma != std::string::npos) {
            line.bootMedium.serial = value.substr(comma + 1);
        }
        return true;
    }

    // Does not call once(), because --keep may be repeated; each use adds one disk to the list.
    bool keep(const std::string& value) {
        // Passes the parser's own `error`, so a failure here reaches the user in the same way as
        // one set by fail().
        std::optional<DiskRequest> disk = parseDiskArgument(value, error);
        if (!disk) {
            return false;
        }
        // Tested on the raw text, because parseDiskArgument also accepts options after a comma,
        // which mean nothing for a disk that is left out. A path that itself contains a comma
        // therefore cannot be named with --keep.
        if (value.find(',') != std::string::npos) {
            return fail(
                "--keep takes a disk's path, stable name or serial=SERIAL, without options: " +
                value);
        }
        line.kept.push_back(*disk);
        return true;
    }

    // --sanitize, with its kind only after "=".
    bool sanitize(const char* kind) {
        // Refuses a second --sanitize even if it names another method, so there is no question of
        // which one applies.
        if (!once(sanitizeCode)) {
            return false;
        }
        // A null `kind` means that no "=" was given and selects `best`. The text "--sanitize="
        // arrives as an empty string instead and is refused below. The copy avoids building a
        // std::string from a null pointer.
        const std::string named = kind != nullptr ? kind : "";
        if (kind == nullptr) {
            line.sanitize = SanitizeRequest::best;
        } else if (named == "block") {
            line.sanitize = SanitizeRequest::blockErase;
        } else if (named == "crypto") {
            line.sanitize = SanitizeRequest::cryptoErase;
        } else if (named == "overwrite") {
            line.sanitize = SanitizeRequest::overwrite;
        } else {
            return fail("--sanitize takes block, crypto or overwrite, not \"" + named + "\"");
        }
        return true;
    }

    // Stores one of the three numeric settings. Only the form of the number is checked here; its
    // range is left to checkSettings, because the limit for --unverified depends on --passes,
    // which may come later.
    bool setting(int code, const std::string& value) {
        // 0 for --passes, 1 for --unverified, 2 for --verify. The method must not be called with
        // another code, as the index is not checked.
        const int i = code - passesCode;
        // Pointers to members, in the order of the three codes, so that one body can serve all
        // three fields.
        int16_t EraseSettings::*const fields[] = {&EraseSettings::passCount,
                                                  &EraseSettings::unverifiedPasses,
                                                  &EraseSettings::verifyCount};
        if (!once(code)) {
            return false;
        }
        const int count = countOf(value);
        if (count < 0) {
            return fail(std::string("--") + nameOf(code) + "=" + value + ": not a number");
        }
        // countOf returns at most 9999, which fits in int16_t.
        line.settings.*fields[i] = static_cast<int16_t>(count);
        return true;
    }

    // A path of a file or folder that an option names once.
    bool path(int code, const std::string& value, std::string& into, bool file) {
        const std::string name = std::string("--") + nameOf(code);
        if (!once(code)) {
            return false;
        }
        // A folder only has to be non-empty, so "/" or "certs/" will do for --spool, whereas a
        // file also needs a last component that can be its name.
        if (value.empty() || (file && !namesAFile(value))) {
            return fail(name + " needs the path of a " + (file ? "file" : "folder") + ": " + name +
                        "=" + value);
        }
        into = value;
        return true;
    }

    // Accepts whole seconds from 0 to 9999, the range of countOf, although the field is a double.
    bool lockWait(const std::string& value) {
        const int seconds = countOf(value);
        if (seconds < 0) {
            return fail("--lock-wait=" + value + ": not a number of seconds");
        }
        line.lockWaitSeconds = seconds;
        return true;
    }

    // One option with its value, or false with `error` set.
    bool option(int code, const std::string& value) {
        // --help, --version and --sanitize do not come through here; parseCommandLine deals with
        // them itself. The four plain switches just set a flag, so repeating one of them changes
        // nothing.
        switch (code) {
            case unattendedCode:
                line.unattended = true;
                return true;
            case parallelCode:
                line.parallel = true;
                return true;
            case noReportCode:
                line.noReport = true;
                return true;
            case eraseAllCode:
                line.eraseAll = true;
                return true;
            case bootMediumCode:
                return bootMedium(value);
            case keepCode:
                return keep(value);
            case passesCode:
            case unverifiedCode:
            case verifyCode:
                return setting(code, value);
            case reportCode:
                return path(code, value, line.reportPath, true);
            case recordCode:
                return path(code, value, line.recordPath, true);
            case certificateCode:
                return path(code, value, line.certificateFolder, false);
            case spoolCode:
                return path(code, value, line.spoolFolder, false);
            case lockWaitCode:
                return lockWait(value);
            case syslogCode:
                // The optional itself records that the option was given, so no entry in `given` is
                // needed.
                if (line.syslogServer) {
                    return fail("--syslog given twice");
                }
                // An empty result means that the text was not a usable HOST:PORT. It is stored
                // first and tested afterwards, which is harmless because a failure discards the
                // whole line.
                line.syslogServer = syslogServerOf(value);
                if (!line.syslogServer) {
                    return fail("--syslog needs =HOST:PORT, the port from 1 to 65535: --syslog=" +
                                value);
                }
                return true;
            // Bypasses parseDiskArgument, which is what keeps commas in the path:
            // --disk=/tmp/a,b.img names the file "a,b.img", whereas a plain DISK would have
            // ",b.img" read as an option.
            case diskCode: {
                DiskRequest disk;
                disk.path = value;
                if (value.empty()) {
                    return fail("--disk needs =PATH");
                }
                // The same list as for plain DISKs, so the order on the command line, and with it
                // the BIOS drive numbers, holds across both spellings.
                line.disks.push_back(disk);
                return true;
            }
            // Catches an option that has been added to the table but has no case here.
            default:
                return fail("unknown option (see kehrwerk --help)");
        }
    }

    // The settings together, once every argument is read.
    bool checkSettings() {
        // A reference, since the correction of unverifiedPasses below has to end up in the
        // returned line.
        EraseSettings& settings = line.settings;
        // Asks whether the options were typed, not whether the values differ from the defaults:
        // --passes=4 without --unattended is refused too.
        const bool anyGiven = given[passesCode] || given[unverifiedCode] || given[verifyCode];
        if (anyGiven && !line.unattended) {
            return fail(
                "--passes, --unverified and --verify are for --unattended; "
                "without it the menu sets them");
        }
        // Has to come before the tests of unverifiedPasses, which rely on passCount - 1 being at
        // least 0. With --passes=0 the adjustment below would otherwise produce -1.
        if (settings.passCount < 1 || settings.passCount > maxPassCount) {
            return fail("--passes=N takes 1 to " + std::to_string(maxPassCount));
        }
        if (settings.verifyCount < 0 || settings.verifyCount > maxVerifyCount) {
            return fail("--verify=N takes 0 to " + std::to_string(maxVerifyCount));
        }
        // With --passes=1 alone, the default of 1 unverified pass becomes 0. An --unverified that
        // was typed is not adjusted: --passes=1 --unverified=1 fails the next test.
        if (!given[unverifiedCode] && settings.unverifiedPasses >= settings.passCount) {
            // As the menu does when the passes go down.
            settings.unverifiedPasses = static_cast<int16_t>(settings.passCount - 1);
        }
        // For --passes=3 --unverified=3 the message says "takes 0 to 2 with 3 passes". At least
        // one pass is thus always left to be read back, unless --verify=0 turns reading back off.
        if (settings.unverifiedPasses < 0 || settings.unverifiedPasses >= settings.passCount) {
            return fail("--unverified=N takes 0 to " + std::to_string(settings.passCount - 1) +
                        " with " + std::to_string(settings.passCount) + " passes");
        }
        // reportPath holds a default name even when --report is absent, so only `given` can show
        // the conflict.
        if (given[reportCode] && line.noReport) {
            return fail("--report and --no-report exclude each other");
        }
        if (line.eraseAll && !line.unattended) {
            return fail("--erase-all is for --unattended");
        }
        // Naming disks and asking for all of them contradict each other. Refusing the pair avoids
        // having to choose which disks get erased.
        if (line.eraseAll && !line.disks.empty()) {
            return fail("--erase-all takes no DISK: it erases every disk the program offers");
        }
        if (!line.kept.empty() && !line.eraseAll) {
            return fail("--keep is for --erase-all");
        }
        // Without --unattended an empty list is fine, since the user then chooses in the menu. An
        // unattended run asks nothing, so the disks must have been named or --erase-all typed.
        if (line.unattended && line.disks.empty() && !line.eraseAll) {
            return fail(
                "--unattended needs the DISKs to erase: it never erases the disks it "
                "finds");
        }
        return true;
    }
};
}  // namespace

// getopt_long keeps its position in global variables, so two threads must not be in here at the
// same time. Failures of parseDiskArgument for plain DISKs write to the caller's `error` directly;
// those from Parser are copied over from parser.error.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& arguments,
                                            std::string& error) {
    // getopt_long reads and reorders an argv of its own.
    std::vector<std::string> words = arguments;
    // getopt_long takes the first word to be the program's name and skips it. Without this entry
    // the first real argument would be lost.
    words.insert(words.begin(), "kehrwerk");
    std::vector<char*> argv;
    for (std::string& word : words) {
        // These pointers lead into the strings of `words`. From here on `words` must not grow or
        // change, and it must outlive the loop, because optarg points into the same memory.
        argv.push_back(word.data());
    }
    // An argv ends with a null pointer, which argc does not count.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    Parser parser;
    // From the start, and without getopt's own messages: ours say why.
    optind = 0;
    // glibc takes an optind of 0, unlike 1, as a request to start afresh, including the reading of
    // the "-" that begins the option string; this is what allows a second call. Clearing opterr
    // stops only the printing, not the error codes.
    opterr = 0;
    for (;;) {
        // In order ("-"): each DISK takes its drive where it stands among
        // the --disk options.
        const int code = getopt_long(argc, argv.data(), "-:h", longOptions, nullptr);
        // Reached at the end of the arguments or at "--". In the latter case optind is left at the
        // first word after it.
        if (code == -1) {
            break;
        }
        // The leading "-" in the option string makes getopt_long return 1 for an argument that is
        // not an option, with its text in optarg. The word after "--sanitize block" also arrives
        // here and is taken as a DISK.
        if (code == 1) {
            std::optional<DiskRequest> disk = parseDiskArgument(optarg, error);
            if (!disk) {
                return std::nullopt;
            }
            parser.line.disks.push_back(*disk);
            continue;
        }
        // Returns without checkSettings, so "--erase-all --help" still shows the help. An error in
        // an earlier argument has already ended the parsing: "--passes=x --help" fails, "--help
        // --passes=x" does not.
        if (code == helpCode || code == versionCode) {
            parser.line.action = code == helpCode ? CommandAction::help : CommandAction::version;
            return parser.line;
        }
        // The ':' after the "-" in the option string makes a missing value return this code rather
        // than '?'. optopt then holds the option's code from the table, which nameOf and valueOf
        // turn into text such as "--report needs =PATH".
        if (code == ':') {
            const int missing = optopt;
            error = std::string("--") + nameOf(missing) + " needs =" + valueOf(missing);
            return std::nullopt;
        }
        if (code == '?') {
            // After an unknown long option optind has already moved past it, so the word before is
            // the one to report. The value is cut off: --frob=3 is named as --frob.
            const std::string word = argv[static_cast<std::size_t>(optind) - 1];
            const bool shortOption = optopt != 0;
            error = "unknown option " +
                    (shortOption ? std::string("-") + static_cast<char>(optopt)
                                 : word.substr(0, word.find('='))) +
                    " (see kehrwerk --help)";
            return std::nullopt;
        }
        // sanitize() gets the raw pointer because null, for no kind given, means something
        // different from an empty text. The other options have no such distinction, so null
        // becomes "" for them.
        if (code == sanitizeCode ? !parser.sanitize(optarg)
                                 : !parser.option(code, optarg != nullptr ? optarg : "")) {
            error = parser.error;
            return std::nullopt;
        }
    }
    // Handles the words after "--", which are DISKs even if they begin with "-". They still go
    // through parseDiskArgument, so a comma keeps its meaning. Without "--" optind equals argc and
    // the loop does nothing.
    for (int i = optind; i < argc; ++i) {
        std::optional<DiskRequest> disk =
            parseDiskArgument(argv[static_cast<std::size_t>(i)], error);
        if (!disk) {
            return std::nullopt;
        }
        parser.line.disks.push_back(*disk);
    }
    // Only now is it known which options were given, so --passes=3 may stand before or after
    // --unattended.
    if (!parser.checkSettings()) {
        error = parser.error;
        return std::nullopt;
    }
    return parser.line;
}
