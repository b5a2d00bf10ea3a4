#include "platform/linux/disks/claims/storage_beneath.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// An overlay on an overlay on ... is followed this far down.
constexpr int deepestOverlay = 8;

// The file systems without a device of their own that keep their files'
// bytes in the kernel's memory.
constexpr const char* memoryFileSystems[] = {"tmpfs", "ramfs", "devtmpfs"};

// `path` below the mount point `mountPoint`, from the mount's root ("/a/b"
// for "/mnt/a/b" below "/mnt"); nothing when it does not lie below it.
std::optional<std::string> pathBelow(const std::string& mountPoint, const std::string& path) {
    if (mountPoint == "/") {
        return path;
    }
    if (path == mountPoint) {
        return std::string("/");
    }
    if (path.size() > mountPoint.size() && path.compare(0, mountPoint.size(), mountPoint) == 0 &&
        path[mountPoint.size()] == '/') {
        return path.substr(mountPoint.size());
    }
    return std::nullopt;
}

std::string joinedBelow(const std::string& folder, const std::string& below) {
    if (below == "/") {
        return folder;
    }
    return (folder.empty() || folder.back() != '/' ? folder : folder.substr(0, folder.size() - 1)) +
           below;
}

// Whether `path` has the extended attribute `name`; nothing when that
// cannot be told.
std::optional<bool> hasAttribute(const std::string& path, const std::string& name) {
    if (lgetxattr(path.c_str(), name.c_str(), nullptr, 0) >= 0) {
        return true;
    }
    if (errno == ENODATA || errno == ENOTSUP) {
        return false;
    }
    return std::nullopt;
}

FileBeneath refused(const std::string& path, const struct stat& status, Refusal refusal) {
    return {path, status, {keyOf(status)}, std::move(refusal)};
}

FileBeneath beneath(const std::string& path, const struct stat& status,
                    const std::vector<MountEntry>& mounts, const std::vector<FileSystemType>& types,
                    int depth);

// The file of the overlay `overlay`'s upper layer that holds the bytes of
// its file at `path` (`below` from the overlay's root).
FileBeneath beneathOverlay(const std::string& path, const struct stat& status,
                           const MountEntry& overlay, const std::string& below,
                           const std::vector<MountEntry>& mounts,
                           const std::vector<FileSystemType>& types, int depth) {
    const Refusal inLower = refusalAt(RefusalKind::inLowerLayer, overlay.mountPoint);
    const Refusal unresolved = refusalAt(RefusalKind::overlayUnresolved, overlay.mountPoint);
    const std::optional<std::string> upperFolder = mountOption(overlay.options, "upperdir");
    if (!upperFolder) {
        return refused(path, status, inLower);
    }
    if (depth >= deepestOverlay) {
        return refused(path, status, unresolved);
    }
    const std::string upper = joinedBelow(*upperFolder, below);
    struct stat upperStatus {};
    if (lstat(upper.c_str(), &upperStatus) != 0) {
        return refused(path, status, errno == ENOENT ? inLower : unresolved);
    }
    if (!S_ISREG(upperStatus.st_mode) || upperStatus.st_size != status.st_size) {
        return refused(path, status, unresolved);
    }
    // The overlay's own attributes: trusted.overlay.*, or user.overlay.*
    // on an overlay that an ordinary user mounted.
    const std::string prefix =
        mountOption(overlay.options, "userxattr") ? "user.overlay." : "trusted.overlay.";
    // A file copied up for its metadata only still has its data below.
    const std::optional<bool> metacopy = hasAttribute(upper, prefix + "metacopy");
    // Only a privileged reader sees the trusted ones; without that, a copy
    // of the metadata only cannot be ruled out where the overlay makes them.
    const bool blind = prefix[0] == 't' && geteuid() != 0 &&
                       mountOption(overlay.options, "metacopy").value_or("off") == "on";
    if (metacopy.value_or(false)) {
        return refused(path, status, inLower);
    }
    if (!metacopy || blind) {
        return refused(path, status, unresolved);
    }
    // A file copied up keeps the inode number of the file it came from.
    if (upperStatus.st_ino != status.st_ino &&
        !hasAttribute(upper, prefix + "origin").value_or(false)) {
        return refused(path, status, unresolved);
    }
    FileBeneath lower = beneath(upper, upperStatus, mounts, types, depth + 1);
    lower.keys.insert(lower.keys.begin(), keyOf(status));
    return lower;
}

FileBeneath beneath(const std::string& path, const struct stat& status,
                    const std::vector<MountEntry>& mounts, const std::vector<FileSystemType>& types,
                    int depth) {
    std::error_code error;
    const std::string canonical = fs::canonical(path, error).string();
    const MountEntry* mount = error ? nullptr : mountOf(canonical, status, mounts);
    if (mount == nullptr) {
        return refused(
            path, status,
            refusalAt(RefusalKind::storageUnseen, "a file system not in the mount table"));
    }
    switch (reachOf(mount->fileSystem, types)) {
        case FileSystemReach::keepsItsBytes:
            return {path, status, {keyOf(status)}, std::nullopt};
        case FileSystemReach::overlay:
            if (const std::optional<std::string> below = pathBelow(mount->mountPoint, canonical)) {
                return beneathOverlay(path, status, *mount, joinedBelow(mount->root, *below),
                                      mounts, types, depth);
            }
            return refused(path, status,
                           refusalAt(RefusalKind::overlayUnresolved, mount->mountPoint));
        case FileSystemReach::unseen:
            break;
    }
    return refused(path, status, refusalAt(RefusalKind::storageUnseen, mount->fileSystem));
}

}  // namespace

FileSystemReach reachOf(const std::string& type, const std::vector<FileSystemType>& types) {
    const std::string base = type.substr(0, type.find('.'));
    if (base == "overlay") {
        return FileSystemReach::overlay;
    }
    if (base == "fuse" || base == "fuseblk") {
        return FileSystemReach::unseen;
    }
    const auto known = std::find_if(types.begin(), types.end(),
                                    [&base](const FileSystemType& t) { return t.name == base; });
    if (known == types.end()) {
        return FileSystemReach::unseen;
    }
    if (!known->noDevice || std::find(std::begin(memoryFileSystems), std::end(memoryFileSystems),
                                      base) != std::end(memoryFileSystems)) {
        return FileSystemReach::keepsItsBytes;
    }
    return FileSystemReach::unseen;
}

const MountEntry* mountOf(const std::string& path, const struct stat& status,
                          const std::vector<MountEntry>& mounts) {
    struct statx extended {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &extended) == 0 &&
        (extended.stx_mask & STATX_MNT_ID) != 0) {
        for (const MountEntry& mount : mounts) {
            if (static_cast<uint64_t>(mount.id) == extended.stx_mnt_id &&
                pathBelow(mount.mountPoint, path)) {
                return &mount;
            }
        }
    }
    // The mount table lists a mount after those it lies on: the last that
    // holds the path is the deepest.
    const MountEntry* found = nullptr;
    const std::string device = deviceNumberText(status.st_dev);
    for (const MountEntry& mount : mounts) {
        if (mount.deviceNumber == device && pathBelow(mount.mountPoint, path) &&
            (found == nullptr || mount.mountPoint.size() >= found->mountPoint.size())) {
            found = &mount;
        }
    }
    return found;
}

FileBeneath fileBeneath(const std::string& path, const struct stat& status,
                        const std::vector<MountEntry>& mounts,
                        const std::vector<FileSystemType>& types) {
    return beneath(path, status, mounts, types, 0);
}
