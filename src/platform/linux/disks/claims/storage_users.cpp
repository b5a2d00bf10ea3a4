/*
 * Tells who uses a piece of storage, from the kernel's text tables, /proc and sysfs. The parsers
 * turn each table into plain records and skip lines they cannot read. The StorageUsers constructor
 * reads mounts, file system types, swaps and loop devices once and resolves what lies behind them;
 * usageOf compares a key with that snapshot and with the sysfs holders of the moment. The process
 * and lease queries read /proc anew at each call, so their answers are newer than the snapshot.
 * Storage is compared by StorageKey or device number rather than by path, since one device or file
 * can have many names.
 */
#include "platform/linux/disks/claims/storage_users.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/linux/disks/block_device_sysfs.h"
#include "platform/linux/disks/claims/storage_beneath.h"
#include "platform/linux/kernel_files.h"

namespace {
// How long a holder must keep the storage open to count as its user.
constexpr std::chrono::milliseconds passingHold{200};

// The kernel gives the machine's own PID namespace, the first, this inode
// number (PROC_PID_INIT_INO); every other one gets another.
constexpr char machinePidNamespace[] = "pid:[4026531836]";

// FUSE's device, /dev/fuse, where sysfs does not give it: the misc device 229.
constexpr unsigned fuseMajor = 10;
constexpr unsigned fuseMinor = 229;

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    return kernelFileText(path);
}

// The views point into `text`, which must outlive them. A line end closes a line rather than
// opening another, so "a\nb\n" gives "a" and "b" only; an empty line in between is kept as an
// empty view.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// A run of blanks and tabs counts as one separator, so no field is empty. This suits the kernel's
// padded columns, and a path with a blank in it stays one field because the kernel writes that
// blank as an escape.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        const std::size_t begin = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > begin) {
            fields.push_back(line.substr(begin, i - begin));
        }
    }
    return fields;
}

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

// The kernel writes a blank, tab, line end or backslash in a path as a
// backslash and three octal digits.
std::string unescaped(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs three more characters after the backslash; a shorter or non-octal sequence is
        // copied as it stands. "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
        if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) &&
            isOctal(text[i + 2]) && isOctal(text[i + 3])) {
            result += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                        (text[i + 3] - '0'));
            // Skips the three digits; the loop's own step passes the backslash.
            i += 3;
        } else {
            result += text[i];
        }
    }
    return result;
}

// False for an empty text. Among the entries of /proc it tells the process folders from names such
// as "self" and "meminfo".
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string commandName(const fs::path& process) {
    std::string name = readFile(process / "comm");
    if (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return name;
}

// A "major:minor" text, with the numbers in `base`.
std::optional<dev_t> parsedDeviceNumber(std::string_view text, int base) {
    // Both sides of the colon must be there, since strtoul would read an empty one as 0 without
    // complaint.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) {
        return std::nullopt;
    }
    const std::string majorText(text.substr(0, colon));
    const std::string minorText(text.substr(colon + 1));
    char* end = nullptr;
    const unsigned long majorNumber = std::strtoul(majorText.c_str(), &end, base);
    // Each number must be used up to its last character: "fe:01" gives 254:1 in base 16 but
    // nothing in base 10, and a trailing line end is refused too.
    if (*end != '\0') {
        return std::nullopt;
    }
    const unsigned long minorNumber = std::strtoul(minorText.c_str(), &end, base);
    if (*end != '\0') {
        return std::nullopt;
    }
    return makedev(majorNumber, minorNumber);
}

std::string withoutLeadingZeros(std::string_view number) {
    const std::size_t first = number.find_first_not_of('0');
    // Only zeros: one must stay, so "00000000" becomes "0".
    if (first == std::string_view::npos) {
        return number.empty() ? std::string() : "0";
    }
    return std::string(number.substr(first));
}

// The name /proc/PID/map_files gives the mapping of the range "START-END":
// the addresses without the leading zeros that maps writes.
std::string mapFileName(std::string_view range) {
    const std::size_t dash = range.find('-');
    if (dash == std::string_view::npos) {
        return std::string(range);
    }
    // "00400000-0040b000" becomes "400000-40b000".
    return withoutLeadingZeros(range.substr(0, dash)) + "-" +
           withoutLeadingZeros(range.substr(dash + 1));
}

// Whether `lock` is a lease held on the file `key`.
bool leaseOn(const FileLock& lock, const StorageKey& key) {
    // A waiting request holds no lease yet, and without fileKnown the device and inode were never
    // read from the table, so neither may match a key.
    return !key.blockDevice && lock.type == "LEASE" && !lock.waiting && lock.fileKnown &&
           lock.device == key.device && lock.inode == key.inode;
}

// What an absolute path names now; nothing for any other source of a mount
// ("tmpfs", "server:/export", a path relative to whoever mounted it).
std::optional<StorageKey> storageAt(const std::string& path) {
    struct stat status {};
    // stat follows links, so a link to a device gives the key of the device itself. Folders and
    // character devices give nothing.
    if (path.empty() || path[0] != '/' || stat(path.c_str(), &status) != 0 ||
        !(S_ISREG(status.st_mode) || S_ISBLK(status.st_mode))) {
        return std::nullopt;
    }
    return keyOf(status);
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// A whole disk or one of its partitions, by name and device number.
struct DiskPart {
    std::string name;  // empty for the disk itself
    std::string deviceNumber;
    std::string folder;
};

// Which part of the storage `key` the storage `other` is, or the one on the
// device `deviceNumber` (as the mount table gives it): the storage itself
// (an empty name) or, for a disk, a partition of it.
std::optional<std::string> partOf(const StorageKey& key, const std::vector<DiskPart>& parts,
                                  const std::optional<StorageKey>& other,
                                  const std::string& deviceNumber) {
    // A file has no parts: it matches as a whole or not at all, and the device number is left
    // aside, because it would match every mount of the file system the file lies on.
    if (!key.blockDevice) {
        return other && *other == key ? std::optional<std::string>("") : std::nullopt;
    }
    // Either sign is enough. A mount's device number is the partition's own for ext4, but btrfs
    // shows a number that belongs to no block device, and there only the mount's source gives the
    // partition away.
    for (const DiskPart& part : parts) {
        if (deviceNumber == part.deviceNumber ||
            (other && other->blockDevice && deviceNumberText(other->device) == part.deviceNumber)) {
            return part.name;
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<MountEntry> parseMountInfo(const std::string& text) {
    std::vector<MountEntry> mounts;
    for (std::string_view line : splitLines(text)) {
        const std::vector<std::string_view> fields = splitFields(line);
        // ID, parent, major:minor, root, mount point, options, optional
        // fields, "-", type, source, super-block options.
        const auto separator = std::find(fields.begin() + std::min<std::size_t>(fields.size(), 6),
                                         fields.end(), std::string_view("-"));
        // The optional fields can be none or several, so the "-" is searched for from index 6 on,
        // and the rest is counted from it. In "29 1 8:2 / /home rw shared:5 - ext4 /dev/sda2 rw"
        // it stands at index 7 of 11 fields; 11 - 7 = 4, more than 3, so the super-block options
        // are there as well. A type and a source must follow it, or the line is skipped.
        if (fields.size() < 6 || separator == fields.end() || fields.end() - separator < 3) {
            continue;
        }
        // The super-block options stay escaped: mountOption first splits them at commas and
        // unescapes a value only afterwards, so an escaped comma in a folder's name does not cut
        // it in two.
        mounts.push_back({std::atoi(std::string(fields[0]).c_str()), std::string(fields[2]),
                          unescaped(fields[3]), unescaped(fields[4]), unescaped(*(separator + 1)),
                          unescaped(*(separator + 2)),
                          fields.end() - separator > 3 ? std::string(*(separator + 3)) : ""});
    }
    return mounts;
}

// Tells three cases apart: an option without a value gives an empty string, one with a value gives
// that value unescaped, and a missing one gives nothing. From "rw,upperdir=/u,userxattr" the name
// "upperdir" gives "/u" and "userxattr" an empty string. The first match wins.
std::optional<std::string> mountOption(const std::string& options, const std::string& name) {
    std::string_view rest = options;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view option = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (option == name) {
            return std::string();
        }
        // The character after the name must be "=", or "upper" would match "upperdir=/u".
        if (option.size() > name.size() && option.compare(0, name.size(), name) == 0 &&
            option[name.size()] == '=') {
            return unescaped(option.substr(name.size() + 1));
        }
    }
    return std::nullopt;
}

std::vector<FileSystemType> parseFileSystems(const std::string& text) {
    std::vector<FileSystemType> types;
    for (std::string_view line : splitLines(text)) {
        const std::vector<std::string_view> fields = splitFields(line);
        // "nodev" stands in a first column that is otherwise blank, so a type that needs a block
        // device leaves just one field: a tab and "ext4" give {ext4, false}, "nodev tmpfs" gives
        // {tmpfs, true}.
        if (fields.size() == 1) {
            types.push_back({std::string(fields[0]), false});
        } else if (fields.size() == 2 && fields[0] == "nodev") {
            types.push_back({std::string(fields[1]), true});
        }
    }
    return types;
}

std::vector<FileLock> parseLocks(const std::string& text) {
    std::vector<FileLock> locks;
    for (std::string_view line : splitLines(text)) {
        // "1: LEASE  ACTIVE    WRITE 2345 fe:01:1234567 0 EOF", a request
        // waiting for it as "1: -> LEASE  BREAKER   READ 2346 <none>:0 0 EOF".
        std::vector<std::string_view> fields = splitFields(line);
        if (fields.empty() || fields[0].size() < 2 || fields[0].back() != ':') {
            continue;
        }
        FileLock lock;
        lock.number = std::atoi(std::string(fields[0].substr(0, fields[0].size() - 1)).c_str());
        std::size_t next = 1;
        // The arrow moves the later columns one place on, which `next` takes up: the process is
        // field 4 of a held lock and field 5 of a waiting one.
        if (fields.size() > next && fields[next] == "->") {
            lock.waiting = true;
            ++next;
        }
        // Type, class, access, process, file.
        if (fields.size() < next + 5) {
            continue;
        }
        lock.type = std::string(fields[next]);
        lock.pid = std::atoi(std::string(fields[next + 3]).c_str());
        const std::string_view file = fields[next + 4];
        const std::size_t inodeColon = file.rfind(':');
        if (inodeColon != std::string_view::npos && allDigits(file.substr(inodeColon + 1))) {
            if (const std::optional<dev_t> device =
                    parsedDeviceNumber(file.substr(0, inodeColon), 16)) {
                lock.fileKnown = true;
                lock.device = *device;
                lock.inode = static_cast<ino_t>(
                    std::strtoull(std::string(file.substr(inodeColon + 1)).c_str(), nullptr, 10));
            }
        }
        // Kept even when its file is unknown: leaseBreakers finds waiting requests by their number
        // and place, not by their file.
        locks.push_back(std::move(lock));
    }
    return locks;
}

std::vector<int> leaseHolders(const std::vector<FileLock>& locks, const StorageKey& key,
                              int ownPid) {
    std::vector<int> pids;
    for (const FileLock& lock : locks) {
        // A number of 0 or below names no process that could be reported.
        if (leaseOn(lock, key) && lock.pid != ownPid && lock.pid > 0) {
            pids.push_back(lock.pid);
        }
    }
    return pids;
}

// Finds the processes waiting for a lease of this process on `key` to be given up. It relies on
// the order of the table, so `locks` must be as parseLocks returned it: the requests follow their
// lock directly and carry its number.
std::vector<int> leaseBreakers(const std::vector<FileLock>& locks, const StorageKey& key,
                               int ownPid) {
    std::vector<int> pids;
    for (std::size_t i = 0; i < locks.size(); ++i) {
        if (!leaseOn(locks[i], key) || locks[i].pid != ownPid) {
            continue;
        }
        // Stops at the first entry that is not waiting or has another number. After our lease "1:
        // LEASE", the line "1: -> LEASE ... 2346" adds 2346, and a following "2: ..." ends the
        // search.
        for (std::size_t j = i + 1;
             j < locks.size() && locks[j].waiting && locks[j].number == locks[i].number; ++j) {
            if (locks[j].pid > 0) {
                pids.push_back(locks[j].pid);
            }
        }
    }
    return pids;
}

std::size_t namespacePidCount(const std::string& statusText) {
    constexpr std::string_view label = "NSpid:";
    std::size_t count = 0;
    for (std::string_view line : splitLines(statusText)) {
        if (line.substr(0, label.size()) == label) {
            // The line holds one process number for each nested PID namespace, from the one /proc
            // belongs to down to the process's own: "NSpid: 2345 7" gives 2. Without such a line
            // the count stays 0.
            count = splitFields(line.substr(label.size())).size();
        }
    }
    return count;
}

std::vector<std::string> parseSwaps(const std::string& text) {
    std::vector<std::string> paths;
    const std::vector<std::string_view> lines = splitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string_view> fields = splitFields(lines[i]);
        // The first line is the heading "Filename Type Size Used Priority".
        if (fields.empty() || (i == 0 && fields[0] == "Filename")) {
            continue;
        }
        paths.push_back(unescaped(fields[0]));
    }
    return paths;
}

std::vector<MappedFile> parseMaps(const std::string& text) {
    std::vector<MappedFile> files;
    for (std::string_view line : splitLines(text)) {
        // Address range, permissions, offset, major:minor in hex, inode, path.
        const std::vector<std::string_view> fields = splitFields(line);
        // Inode 0 marks memory without a file behind it, such as the heap or the stack. The path,
        // which would be field 5, is not needed, as device and inode name the file even after it
        // was renamed.
        if (fields.size() < 5 || !allDigits(fields[4]) || fields[4] == "0") {
            continue;
        }
        const std::optional<dev_t> device = parsedDeviceNumber(fields[3], 16);
        if (!device) {
            continue;
        }
        const unsigned long long inode = std::strtoull(std::string(fields[4]).c_str(), nullptr, 10);
        files.push_back({std::string(fields[0]), *device, static_cast<ino_t>(inode)});
    }
    return files;
}

std::vector<HoldingProcess> processesHolding(const std::string& processFolder,
                                             const StorageKey& key, int ownPid,
                                             const std::vector<int>& ownFds) {
    return processesHolding(processFolder, std::vector<StorageKey>{key}, ownPid, ownFds);
}

// Looks at each process twice over: at its open descriptors and, if none of them matches, at its
// mappings, because a mapping keeps a file in use after its descriptor was closed. The result can
// only hold what /proc shows this process; seesEveryProcess tells whether that is everything.
std::vector<HoldingProcess> processesHolding(const std::string& processFolder,
                                             const std::vector<StorageKey>& keys, int ownPid,
                                             const std::vector<int>& ownFds) {
    const auto wanted = [&keys](const StorageKey& key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    const bool blockDevices = std::any_of(keys.begin(), keys.end(),
                                          [](const StorageKey& key) { return key.blockDevice; });
    // The device node each mapped file is, where it is one, by its device
    // and inode: many processes map the same libraries.
    std::map<std::pair<dev_t, ino_t>, std::optional<StorageKey>> mappedNodes;
    std::vector<HoldingProcess> holders;
    for (const fs::path& process : folderEntries(processFolder)) {
        const std::string pidText = process.filename().string();
        if (!allDigits(pidText)) {
            continue;
        }
        const int pid = std::atoi(pidText.c_str());
        bool holds = false;
        for (const fs::path& fd : folderEntries(process / "fd")) {
            const std::string fdText = fd.filename().string();
            struct stat status {};
            // Only the descriptors listed in `ownFds` are passed over, and only in this process;
            // the same number in another process is another file, and any other descriptor of our
            // own still counts. stat goes through the link to the open file itself, so a deleted
            // file is recognised too.
            if (!allDigits(fdText) ||
                (pid == ownPid && std::find(ownFds.begin(), ownFds.end(),
                                            std::atoi(fdText.c_str())) != ownFds.end()) ||
                stat(fd.c_str(), &status) != 0) {
                continue;
            }
            if ((S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) && wanted(keyOf(status))) {
                holds = true;
                break;
            }
        }
        // The maps are read only when no descriptor matched, which saves parsing them for a
        // process already known as a holder.
        for (const MappedFile& mapped :
             holds ? std::vector<MappedFile>() : parseMaps(readFile(process / "maps"))) {
            if (wanted({false, mapped.device, mapped.inode})) {
                holds = true;
                break;
            }
            // With files alone in `keys`, the comparison of device and inode above is complete,
            // and map_files need not be looked at.
            if (!blockDevices) {
                continue;
            }
            // The maps name a mapped device node by its own file; what it
            // refers to, the link in map_files tells.
            const auto [node, added] =
                mappedNodes.try_emplace({mapped.device, mapped.inode}, std::nullopt);
            struct stat status {};
            // try_emplace adds a pair only when it is first met, so a library mapped by a hundred
            // processes costs one stat rather than a hundred.
            if (added &&
                stat((process / "map_files" / mapFileName(mapped.range)).c_str(), &status) == 0 &&
                S_ISBLK(status.st_mode)) {
                node->second = keyOf(status);
            }
            // The first comparison used the node's own file, say inode 300 on devtmpfs; this one
            // uses the device the node stands for, say 8:1, which is what a block device key
            // holds.
            if (node->second && wanted(*node->second)) {
                holds = true;
                break;
            }
        }
        if (holds) {
            holders.push_back({pid, commandName(process)});
        }
    }
    // Folder entries come in no useful order; sorted, the first holder is the one with the lowest
    // process number, which holdingProcess names.
    std::sort(holders.begin(), holders.end(),
              [](const HoldingProcess& a, const HoldingProcess& b) { return a.pid < b.pid; });
    return holders;
}

namespace {

// A FUSE daemon: a process that holds /dev/fuse open.
struct FuseDaemon {
    fs::path process;
    // The connections it serves, where the kernel tells them (the minor
    // number of each mount's device); none when it does not.
    std::vector<unsigned> connections;
};

dev_t fuseDeviceNumber(const std::string& sysfsFile) {
    const std::optional<dev_t> number =
        parsedDeviceNumber(printableIdentityText(readFile(sysfsFile), std::string::npos), 10);
    // A missing or unreadable number falls back to 10:229.
    return number.value_or(makedev(fuseMajor, fuseMinor));
}

// Gives one entry for each process that has the device open, however many descriptors it has on
// it; the connections of all of them are gathered in that entry.
std::vector<FuseDaemon> fuseDaemons(const std::string& processFolder, dev_t fuseDevice) {
    std::vector<FuseDaemon> daemons;
    for (const fs::path& process : folderEntries(processFolder)) {
        if (!allDigits(process.filename().string())) {
            continue;
        }
        std::optional<FuseDaemon> daemon;
        for (const fs::path& fd : folderEntries(process / "fd")) {
            struct stat status {};
            if (stat(fd.c_str(), &status) != 0 || !S_ISCHR(status.st_mode) ||
                status.st_rdev != fuseDevice) {
                continue;
            }
            if (!daemon) {
                daemon = FuseDaemon{process, {}};
            }
            // fdinfo has an entry of the same number for each descriptor, so the name can be taken
            // over from fd.
            const std::string info = readFile(process / "fdinfo" / fd.filename());
            for (std::string_view line : splitLines(info)) {
                const std::vector<std::string_view> fields = splitFields(line);
                if (fields.size() == 2 && fields[0] == "fuse_connection:" && allDigits(fields[1])) {
                    daemon->connections.push_back(
                        static_cast<unsigned>(std::atoi(std::string(fields[1]).c_str())));
                }
            }
        }
        if (daemon) {
            daemons.push_back(std::move(*daemon));
        }
    }
    return daemons;
}

// The storage that the FUSE mount `mount`'s relative source names: a file
// that a daemon serving the mount holds open under that name, or the one the
// name finds from the daemon's working folder.
std::optional<StorageKey> fuseSource(const MountEntry& mount,
                                     const std::vector<FuseDaemon>& daemons) {
    std::string name = mount.source;
    // The target of a descriptor's link has no "./" in it, so the name must lose it before the two
    // are compared.
    while (name.rfind("./", 0) == 0) {
        name.erase(0, 2);
    }
    const std::optional<dev_t> device = parsedDeviceNumber(mount.deviceNumber, 10);
    if (name.empty() || !device) {
        return std::nullopt;
    }
    // The slash makes the match end at a whole name: "/disk.img" fits "/images/disk.img" but not
    // "/images/olddisk.img".
    const std::string ending = "/" + name;
    for (const FuseDaemon& daemon : daemons) {
        // A daemon that tells its connections is passed over when the minor number of this mount
        // is not among them. One that tells none stays a candidate, as nothing rules it out.
        if (!daemon.connections.empty() &&
            std::find(daemon.connections.begin(), daemon.connections.end(), minor(*device)) ==
                daemon.connections.end()) {
            continue;
        }
        for (const fs::path& fd : folderEntries(daemon.process / "fd")) {
            std::error_code error;
            const std::string target = fs::read_symlink(fd, error).string();
            struct stat status {};
            // The link's text only selects the descriptor; the key comes from stat on the
            // descriptor, so it names the file the daemon really has open, even if another now
            // lies at that path.
            if (!error && target.size() >= ending.size() &&
                target.compare(target.size() - ending.size(), ending.size(), ending) == 0 &&
                stat(fd.c_str(), &status) == 0 &&
                (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode))) {
                return keyOf(status);
            }
        }
        struct stat status {};
        // A daemon may have closed the image or hold it under another name, so the name is also
        // looked up from its working folder, through the cwd link.
        if (stat((daemon.process / "cwd" / name).c_str(), &status) == 0 &&
            (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode))) {
            return keyOf(status);
        }
    }
    return std::nullopt;
}

bool isFuse(const MountEntry& mount) {
    // Searching backwards from position 0 can only match at the very start: "fuse", "fuseblk" and
    // "fuse.sshfs" all count.
    return mount.fileSystem.rfind("fuse", 0) == 0;
}

}  // namespace

// Takes the snapshot that usageOf works on, so a mount or loop device made later needs a new
// object. Of the process folder and the lock table only the paths are kept, for reading at each
// query.
StorageUsers::StorageUsers(const KernelTables& tables)
    : processFolder_(tables.processFolder),
      locks_(tables.locks),
      mounts_(parseMountInfo(readFile(tables.mountInfo))),
      fileSystems_(parseFileSystems(readFile(tables.fileSystems))),
      swaps_(parseSwaps(readFile(tables.swaps))),
      loops_(loopBindings(tables.blockFolder)) {
    // Filled for the first mount that needs it and then used again, since finding the daemons
    // means going through the descriptors of every process.
    std::optional<std::vector<FuseDaemon>> daemons;
    for (const MountEntry& mount : mounts_) {
        std::optional<StorageKey> source = storageAt(mount.source);
        if (!source && isFuse(mount) && !mount.source.empty() && mount.source[0] != '/') {
            // A daemon started in the image's folder names it relative to
            // that folder (fuse2fs disk.img mnt).
            if (!daemons) {
                daemons = fuseDaemons(processFolder_, fuseDeviceNumber(tables.fuseDevice));
            }
            source = fuseSource(mount, *daemons);
        }
        // One entry for each mount, empty ones included: usageOf pairs mountSources_[i] with
        // mounts_[i].
        mountSources_.push_back(source);
    }
    for (LoopBinding& loop : loops_) {
        struct stat status {};
        if (stat(loop.backingFile.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            std::find(loop.backing.begin(), loop.backing.end(), keyOf(status)) !=
                loop.backing.end()) {
            const FileBeneath beneath =
                fileBeneath(loop.backingFile, status, mounts_, fileSystems_);
            // The first key is the file itself, which the backing already holds; for a file on an
            // overlay the upper layer's file follows. With both in the backing, the loop device is
            // found whichever of the two a caller asks about.
            for (const StorageKey& key : beneath.keys) {
                if (std::find(loop.backing.begin(), loop.backing.end(), key) ==
                    loop.backing.end()) {
                    loop.backing.push_back(key);
                }
            }
            loop.unseen = beneath.refusal;
            continue;
        }
        // Renamed or deleted since it was bound: its file system alone tells.
        for (const StorageKey& key : loop.backing) {
            // A device as backing lies on no file system that would have to be judged.
            if (key.blockDevice) {
                continue;
            }
            const std::string device = deviceNumberText(key.device);
            // Any mount with this device number will do, because only the type of its file system
            // is asked for.
            const auto mount =
                std::find_if(mounts_.begin(), mounts_.end(),
                             [&device](const MountEntry& m) { return m.deviceNumber == device; });
            if (mount == mounts_.end()) {
                loop.unseen =
                    refusalAt(RefusalKind::storageUnseen, "a file system not in the mount table");
            } else if (reachOf(mount->fileSystem, fileSystems_) != FileSystemReach::keepsItsBytes) {
                loop.unseen = refusalAt(RefusalKind::storageUnseen, mount->fileSystem);
            }
        }
    }
    // Needed again although loopBindings has done it once: the backings have grown since, and
    // `unseen` has only now been set, so the loop devices stacked on these must take both over.
    followStackedLoops(loops_);
}

// Goes through every kind of use without stopping at the first and hands each find to
// keepMoreSerious together with what was found before. For a disk, a use of one of its partitions
// counts as well, and the refusal's `part` names it. Loop devices in `ownLoops`, given as "7:3",
// do not count.
std::optional<Refusal> StorageUsers::usageOf(const StorageKey& key,
                                             const std::vector<std::string>& ownLoops) const {
    std::optional<Refusal> found;
    std::vector<DiskPart> parts;
    if (key.blockDevice) {
        const std::string folder = sysfsFolderOf(key.device);
        // The disk itself goes first, under an empty name. For a file `parts` stays empty, so the
        // search for holders below does nothing.
        parts.push_back({"", deviceNumberText(key.device), folder});
        for (const SysfsPartition& partition : sysfsPartitionsOf(folder)) {
            parts.push_back({partition.name, partition.deviceNumber,
                             (fs::path(folder) / partition.name).string()});
        }
    }
    for (std::size_t i = 0; i < mounts_.size(); ++i) {
        const MountEntry& mount = mounts_[i];
        // Asked about the disk 8:0 with the parts "" (8:0) and "sda1" (8:1), a mount of device 8:1
        // gives "sda1".
        if (const auto part = partOf(key, parts, mountSources_[i], mount.deviceNumber)) {
            Refusal refusal = refusalAt(RefusalKind::mounted, mount.mountPoint);
            refusal.part = *part;
            keepMoreSerious(found, refusal);
        }
    }
    for (const std::string& swap : swaps_) {
        // The swap table gives no device number, so only the storage its path names is compared.
        // That finds a swap file as well as a swap partition.
        if (const auto part = partOf(key, parts, storageAt(swap), "")) {
            Refusal refusal = refusalOf(RefusalKind::swap);
            refusal.part = *part;
            keepMoreSerious(found, refusal);
        }
    }
    for (const DiskPart& part : parts) {
        // sysfs lists the holders of a partition in the partition's own folder, so each part is
        // asked separately; the disk's folder would not show them.
        if (const std::vector<std::string> holders = sysfsHolders(part.folder); !holders.empty()) {
            Refusal refusal = refusalAt(RefusalKind::heldByDevices, joined(holders));
            refusal.part = part.name;
            keepMoreSerious(found, refusal);
        }
    }
    const std::string number = key.blockDevice ? deviceNumberText(key.device) : "";
    for (const LoopBinding& loop : loops_) {
        if (std::find(ownLoops.begin(), ownLoops.end(), loop.deviceNumber) != ownLoops.end()) {
            continue;
        }
        if (std::find(loop.backing.begin(), loop.backing.end(), key) != loop.backing.end()) {
            // Written behind the loop device's back, its users would see
            // their data change (or a file system on it break).
            keepMoreSerious(found, refusalAt(key.blockDevice ? RefusalKind::backsLoopDevice
                                                             : RefusalKind::backsLoopFile,
                                             loop.path));
        }
        // A loop device on partition 8:1 has 8:1 as backing and 8:0 as holding disk: asked about
        // 8:1 the check above finds it, asked about 8:0 only this one does.
        if (key.blockDevice && std::find(loop.holdingDisks.begin(), loop.holdingDisks.end(),
                                         number) != loop.holdingDisks.end()) {
            keepMoreSerious(found, refusalAt(RefusalKind::partitionBacksLoop, loop.path));
        }
    }
    return found;
}

// Names a process that has one of the keys, or a partition of a disk among them, open at two looks
// 200 ms apart. Without a holder at the first look it returns at once; otherwise the caller waits
// for the second.
std::optional<Refusal> StorageUsers::holdingProcess(const std::vector<StorageKey>& given,
                                                    const std::vector<int>& ownFds) const {
    std::vector<StorageKey> keys = given;
    // Goes through `given`, not `keys`, because `keys` grows in the loop and its iterators would
    // not survive that.
    for (const StorageKey& key : given) {
        if (!key.blockDevice) {
            continue;
        }
        for (const SysfsPartition& partition : sysfsPartitionsOf(sysfsFolderOf(key.device))) {
            if (const std::optional<dev_t> device =
                    parsedDeviceNumber(partition.deviceNumber, 10)) {
                // A process that has partition 8:1 open shows 8:1, not the disk's 8:0, so each
                // partition needs a key of its own.
                keys.push_back({true, *device, 0});
            }
        }
    }
    const int ownPid = static_cast<int>(getpid());
    std::vector<HoldingProcess> holders = processesHolding(processFolder_, keys, ownPid, ownFds);
    if (holders.empty()) {
        return std::nullopt;
    }
    // Tools that look at a disk (blkid for udev, losetup looking for a free
    // loop device) hold it for moments; a program that uses it holds it on.
    std::this_thread::sleep_for(passingHold);
    const std::vector<HoldingProcess> still =
        processesHolding(processFolder_, keys, ownPid, ownFds);
    // Keeps the processes seen both times: with 812 and 2345 at first and only 2345 later, 2345
    // stays. One that appears only at the second look is not reported, as nothing shows yet that
    // it stays.
    std::erase_if(holders, [&still](const HoldingProcess& holder) {
        return std::none_of(still.begin(), still.end(),
                            [&holder](const HoldingProcess& h) { return h.pid == holder.pid; });
    });
    if (holders.empty()) {
        return std::nullopt;
    }
    // erase_if keeps the order, so this is still the lowest process number.
    return refusalAt(RefusalKind::openInProcess,
                     std::to_string(holders[0].pid) + " (" + holders[0].name + ")");
}

// Reads the lock table at each call, since leases come and go. It names the first holder other
// than this process, going by the order of `keys` and then of the table.
std::optional<Refusal> StorageUsers::leaseHolder(const std::vector<StorageKey>& keys) const {
    const std::vector<FileLock> locks = parseLocks(readFile(locks_));
    for (const StorageKey& key : keys) {
        for (const int pid : leaseHolders(locks, key, static_cast<int>(getpid()))) {
            return refusalAt(RefusalKind::openInProcess,
                             std::to_string(pid) + " (" +
                                 commandName(fs::path(processFolder_) / std::to_string(pid)) + ")");
        }
    }
    return std::nullopt;
}

// Whether a search through /proc that finds no holder proves there is none. Each check can only
// answer no; the result is yes when all have passed.
bool StorageUsers::seesEveryProcess() const {
    const fs::path folder(processFolder_);
    // Seen from a namespace within the one of /proc, or from another than
    // the machine's.
    if (namespacePidCount(readFile(folder / "self" / "status")) > 1) {
        return false;
    }
    std::error_code error;
    // A link that cannot be read also differs from the expected name, so an error answers no.
    if (fs::read_symlink(folder / "self" / "ns" / "pid", error).string() != machinePidNamespace) {
        return false;
    }
    // /proc mounted to hide other users' processes hides the first one too.
    if (!fs::exists(folder / "1", error)) {
        return false;
    }
    for (const fs::path& process : folderEntries(folder)) {
        if (!allDigits(process.filename().string())) {
            continue;
        }
        // Opening the folder is the test itself: what it lists is not read, only whether this
        // process may list it. One living process that refuses is enough for a no, since it could
        // hold the storage unseen.
        DIR* descriptors = opendir((process / "fd").c_str());
        if (descriptors == nullptr) {
            // A process that has just ended takes nothing with it.
            if (errno == ENOENT) {
                continue;
            }
            return false;
        }
        closedir(descriptors);
    }
    return true;
}
