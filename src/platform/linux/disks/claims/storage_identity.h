// What storage a path names, whatever path named it, and the loop devices
// of the machine with the storage each of them writes to.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/disks/disk_refusal.h"

// The same storage, whatever path named it: a block device by its device
// number, a file by its file system and inode.
struct StorageKey {
    bool blockDevice = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const StorageKey&) const = default;
};

StorageKey keyOf(const struct stat& status);

// "major:minor", as sysfs and the mount table write device numbers.
std::string deviceNumberText(dev_t device);

// Whether the open `fd` is the storage that `expected` describes, of the
// same kind of file.
bool sameFile(int fd, const struct stat& expected);

// A loop device of the machine and the storage it writes to.
struct LoopBinding {
    std::string path;          // "/dev/loop3"
    std::string deviceNumber;  // "7:3"
    // As the kernel names it; a file since deleted carries " (deleted)".
    std::string backingFile;
    // The backing file or device and, for a file on overlayfs, the file
    // beneath it that holds the bytes.
    std::vector<StorageKey> backing;
    // Everything its writes reach: the backing storage and, where that is
    // another loop device, what that one writes to, down to the end.
    std::vector<StorageKey> storage;
    // The whole disks ("major:minor") of backing devices that are partitions.
    std::vector<std::string> holdingDisks;
    // Why no one can vouch for what lies beneath its storage (a backing
    // file on FUSE, say), here or further down.
    std::optional<Refusal> unseen;
};

// The loop devices under `blockFolder` (normally /sys/block) that are bound
// now, with what each is bound to as far as this process can tell: the file
// its sysfs entry names, and, where the device can be opened (root), the
// file the kernel itself holds, which stays right when the file was renamed
// or deleted.
std::vector<LoopBinding> loopBindings(const std::string& blockFolder);

// Sets each binding's storage from the backings, following loop devices
// stacked on loop devices down to the end; what cannot be vouched for down
// there cannot be above it either.
void followStackedLoops(std::vector<LoopBinding>& bindings);
