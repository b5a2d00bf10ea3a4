// What holds the bytes of a file: the file itself on a file system that
// keeps them on a block device or in memory; beneath a file on overlayfs,
// its file in the upper layer; and nothing the program can vouch for on a
// file system that serves its files from elsewhere (FUSE, a network file
// system), where other users of the bytes cannot be seen.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/disks/claims/storage_identity.h"
#include "platform/linux/disks/claims/storage_users.h"
#include "platform/linux/disks/disk_refusal.h"

// How far the program can look beneath the files of a file system.
enum class FileSystemReach {
    // Its bytes lie on a block device, or in memory the kernel holds: every
    // other user of a file opens that very file.
    keepsItsBytes,
    // overlayfs: a file's bytes lie in a file of one of its layers.
    overlay,
    // It serves its files from elsewhere: a FUSE daemon, a server, ...
    unseen,
};

// The reach of a file system of the type `type`, as the mount table names
// it ("ext4", "fuse.sshfs"), by what the kernel says of that type in
// `types`: one that needs a block device keeps its bytes there; of the
// others only the memory file systems keep them where the kernel sees every
// use; FUSE never does, whatever it serves.
FileSystemReach reachOf(const std::string& type, const std::vector<FileSystemType>& types);

// The mount among `mounts` that the file at `path`, with status `status`,
// lies on: the kernel's own mount id where it gives one, otherwise the
// deepest mount of the file's device that holds the path. Null when none.
const MountEntry* mountOf(const std::string& path, const struct stat& status,
                          const std::vector<MountEntry>& mounts);

// What holds the bytes of a file, as far as the program can follow it.
struct FileBeneath {
    // The file that holds them: the one given, or the file of an overlay's
    // upper layer (and so on, for an overlay on an overlay).
    std::string path;
    struct stat status {};
    // The storage of every file on the way down, the one given first.
    std::vector<StorageKey> keys;
    // Why the program cannot vouch for what holds the bytes: they lie in an
    // overlay's lower layer, or the upper file cannot be told for certain,
    // or the file system serves them from elsewhere.
    std::optional<Refusal> refusal;
};

// Follows the regular file at `path`, with status `status`, down to what
// holds its bytes, by the mount table `mounts` and the file system types
// `types`. The file in an overlay's upper layer must be the file that the
// overlay shows: of the same size, and of the same inode number where the
// overlay gives the upper file's own (not one copied up from a lower layer).
FileBeneath fileBeneath(const std::string& path, const struct stat& status,
                        const std::vector<MountEntry>& mounts,
                        const std::vector<FileSystemType>& types);
