// Who uses storage, as the kernel tells it without the storage being
// opened: the mount table, the swap areas, the block devices stacked on a
// disk, the loop devices, the leases, and the processes' open and mapped
// files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/disks/claims/storage_identity.h"
#include "platform/linux/disks/disk_refusal.h"

// One mount of a mount table.
struct MountEntry {
    int id = 0;
    std::string deviceNumber;  // "254:0": the device its files are on
    // The folder of its file system that the mount shows ("/" for all of it).
    std::string root;
    std::string mountPoint;
    std::string fileSystem;  // "ext4", "overlay", "fuse.sshfs"
    // As it was mounted: "/dev/sdb1", "/srv/disk.img", "disk.img", "tmpfs".
    std::string source;
    // The file system's own options, escapes kept: "rw,upperdir=/srv/up".
    std::string options;
};

// The mounts of a mountinfo text (/proc/self/mountinfo), with the octal
// escapes of their paths undone. Lines that are no mount are left out.
std::vector<MountEntry> parseMountInfo(const std::string& text);

// The value of the option `name` among the comma-separated `options` of a
// mount, its escapes undone; nothing when it is not given.
std::optional<std::string> mountOption(const std::string& options, const std::string& name);

// The paths of the swap areas of a /proc/swaps text, unescaped.
std::vector<std::string> parseSwaps(const std::string& text);

// A file system type the kernel knows, from /proc/filesystems.
struct FileSystemType {
    std::string name;
    // Marked "nodev": it needs no block device, so its bytes are kept
    // elsewhere (in memory, on another machine, by a program).
    bool noDevice = false;
};
std::vector<FileSystemType> parseFileSystems(const std::string& text);

// A lock or lease of /proc/locks, or a request waiting for one ("->").
struct FileLock {
    int number = 0;  // the line's number; a waiting request has its lock's
    bool waiting = false;
    std::string type;  // "FLOCK", "POSIX", "OFDLCK", "LEASE", ...
    int pid = 0;
    // The file's device and inode; none for a waiting lease breaker.
    bool fileKnown = false;
    dev_t device = 0;
    ino_t inode = 0;
};
std::vector<FileLock> parseLocks(const std::string& text);

// The processes other than `ownPid` that hold a lease on the file `key`.
std::vector<int> leaseHolders(const std::vector<FileLock>& locks, const StorageKey& key,
                              int ownPid);
// The processes that wait for the lease of process `ownPid` on the file
// `key` to be given up: those that are opening it.
std::vector<int> leaseBreakers(const std::vector<FileLock>& locks, const StorageKey& key,
                               int ownPid);

// How many process ids a /proc/PID/status text gives its process (NSpid):
// one in each PID namespace from that of /proc down to its own; 0 when the
// kernel gives none.
std::size_t namespacePidCount(const std::string& statusText);

// A mapped file of a /proc/PID/maps line: the device and inode it is on.
struct MappedFile {
    std::string range;  // "7f0000000000-7f0000001000", as /proc/PID/map_files names it
    dev_t device = 0;
    ino_t inode = 0;
};
// The files mapped in a maps text; anonymous mappings are left out.
std::vector<MappedFile> parseMaps(const std::string& text);

// A process that holds a storage open.
struct HoldingProcess {
    int pid = 0;
    std::string name;  // its command name
};

// The processes under `processFolder` (normally /proc) that have `key` open
// through a descriptor or a mapped file, by rising process id, with
// the descriptors `ownFds` of process `ownPid` left out. A mapped block
// device is told by the device it refers to, through map_files (as root).
// The files of processes that cannot be read (another user's, to an
// ordinary user) are not seen.
std::vector<HoldingProcess> processesHolding(const std::string& processFolder,
                                             const StorageKey& key, int ownPid,
                                             const std::vector<int>& ownFds);
// The same for any of `keys`.
std::vector<HoldingProcess> processesHolding(const std::string& processFolder,
                                             const std::vector<StorageKey>& keys, int ownPid,
                                             const std::vector<int>& ownFds);

// Where the kernel's tables are read: the machine's own, or made-up ones.
struct KernelTables {
    std::string mountInfo = "/proc/self/mountinfo";
    std::string swaps = "/proc/swaps";
    std::string blockFolder = "/sys/block";
    std::string processFolder = "/proc";
    std::string fileSystems = "/proc/filesystems";
    std::string locks = "/proc/locks";
    // "10:229": the device number of /dev/fuse.
    std::string fuseDevice = "/sys/class/misc/fuse/dev";
};

// What the kernel says uses storage, read at one moment: the mount table,
// the file system types, the swap areas and the loop bindings when made;
// the processes' files and the leases each time they are asked about.
class StorageUsers {
  public:
    explicit StorageUsers(const KernelTables& tables = {});

    const std::vector<LoopBinding>& loops() const { return loops_; }
    const std::vector<MountEntry>& mounts() const { return mounts_; }
    const std::vector<FileSystemType>& fileSystems() const { return fileSystems_; }

    // The most serious reason the kernel gives that the storage `key` is in
    // use: mounted from (a block device, or one of its partitions, or an
    // image file mounted straight from the file, or through a FUSE daemon
    // that serves it), swap, held by other block devices, or bound to a
    // loop device other than those of `ownLoops` ("major:minor"). None when
    // it gives none.
    std::optional<Refusal> usageOf(const StorageKey& key,
                                   const std::vector<std::string>& ownLoops = {}) const;

    // The first process that holds any of the storage `keys` open (for a
    // block device, the disk or one of its partitions: a program writing to
    // it without an exclusive open, such as dd or a virtual machine), the
    // descriptors `ownFds` of this process (its own disks) left out.
    std::optional<Refusal> holdingProcess(const std::vector<StorageKey>& keys,
                                          const std::vector<int>& ownFds) const;

    // A process other than this one that holds a lease on any of the files
    // `keys`, as /proc/locks tells without the file being opened (an open
    // would break that lease).
    std::optional<Refusal> leaseHolder(const std::vector<StorageKey>& keys) const;

    // Whether every process of the machine and its open files can be seen:
    // not so for an ordinary user (another user's descriptors cannot be
    // read, or /proc hides other users' processes) nor within a PID
    // namespace other than the machine's.
    bool seesEveryProcess() const;

  private:
    std::string processFolder_;
    std::string locks_;
    std::vector<MountEntry> mounts_;
    // What the source of each mount names, where that can be found.
    std::vector<std::optional<StorageKey>> mountSources_;
    std::vector<FileSystemType> fileSystems_;
    std::vector<std::string> swaps_;
    std::vector<LoopBinding> loops_;
};
