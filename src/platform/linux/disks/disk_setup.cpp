#include "platform/linux/disks/disk_setup.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/linux/cp437_glyphs.h"
#include "platform/linux/disks/block_device_sysfs.h"
#include "platform/linux/disks/linux_disk.h"

namespace {

constexpr uint32_t smallestSector = 512;
constexpr uint32_t largestSector = 16384;
constexpr char blockFolder[] = "/sys/block";

bool hasFaults(const DiskFaults& faults) {
    return !faults.failWrite.empty() || !faults.failRead.empty() || !faults.corrupt.empty() ||
           faults.failReset || faults.failFlush || faults.identifyFailureAx != 0;
}

std::string openFailure(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "not found";
        case EACCES:
        case EPERM:
            return "no permission";
        case EBUSY:
        case EWOULDBLOCK:
            return "in use";
        case EROFS:
            return "read-only";
        case ENOMEDIUM:
            return "no medium";
        default:
            return std::strerror(error);
    }
}

// The same storage, whatever path named it: a block device by its device
// number, a file by its file system and inode.
struct DiskKey {
    bool blockDevice;
    dev_t device;
    ino_t inode;
    bool operator==(const DiskKey&) const = default;
};

DiskKey keyOf(const struct stat& status) {
    if (S_ISBLK(status.st_mode)) {
        return {true, status.st_rdev, 0};
    }
    return {false, status.st_dev, status.st_ino};
}

std::string deviceNumberText(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// Closes the descriptor unless it was handed on.
class OpenFd {
  public:
    explicit OpenFd(int fd) : fd_(fd) {}
    ~OpenFd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    OpenFd(const OpenFd&) = delete;
    OpenFd& operator=(const OpenFd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// A loop device of the machine and the storage it writes to.
struct LoopBinding {
    std::string path;  // "/dev/loop3"
    std::string deviceNumber;
    std::vector<DiskKey> backing;
    // Everything its writes reach: the backing storage and, where that is
    // another loop device, what that one writes to, down to the end.
    std::vector<DiskKey> storage;
    // The whole disks ("major:minor") of backing devices that are partitions.
    std::vector<std::string> holdingDisks;
};

// What the loop device `loop` is bound to, as far as this process can tell:
// the file its sysfs entry names, and, where the device can be opened (root),
// the file the kernel itself holds, which stays right when the file was
// renamed or deleted.
std::vector<DiskKey> backingKeys(const BoundLoop& loop) {
    std::vector<DiskKey> keys;
    struct stat status {};
    if (stat(loop.backingFile.c_str(), &status) == 0) {
        keys.push_back(keyOf(status));
    }
    const std::string node = "/dev/" + loop.name;
    const OpenFd fd(open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    loop_info64 info{};
    if (fd.get() >= 0 && fstat(fd.get(), &status) == 0 && S_ISBLK(status.st_mode) &&
        deviceNumberText(status.st_rdev) == loop.deviceNumber &&
        ioctl(fd.get(), LOOP_GET_STATUS64, &info) == 0) {
        if (info.lo_rdevice != 0) {
            keys.push_back({true, static_cast<dev_t>(info.lo_rdevice), 0});
        } else {
            keys.push_back(
                {false, static_cast<dev_t>(info.lo_device), static_cast<ino_t>(info.lo_inode)});
        }
    }
    return keys;
}

// Adds to `storage` what the loop devices it holds write to, until nothing
// is added: a loop device over a loop device writes to the latter's backing.
void followStackedLoops(LoopBinding& binding, const std::vector<LoopBinding>& bindings) {
    for (std::size_t i = 0; i < binding.storage.size(); ++i) {
        const DiskKey key = binding.storage[i];
        if (!key.blockDevice) {
            continue;
        }
        for (const LoopBinding& lower : bindings) {
            if (lower.deviceNumber != deviceNumberText(key.device)) {
                continue;
            }
            for (const DiskKey& reached : lower.backing) {
                if (std::find(binding.storage.begin(), binding.storage.end(), reached) ==
                    binding.storage.end()) {
                    binding.storage.push_back(reached);
                }
            }
        }
    }
}

std::vector<LoopBinding> loopBindings() {
    std::vector<LoopBinding> bindings;
    for (const BoundLoop& loop : boundLoopDevices(blockFolder)) {
        std::vector<DiskKey> backing = backingKeys(loop);
        LoopBinding binding{"/dev/" + loop.name, loop.deviceNumber, backing, backing, {}};
        for (const DiskKey& key : binding.backing) {
            if (key.blockDevice) {
                if (std::string disk = sysfsWholeDiskOf(sysfsFolderOf(key.device)); !disk.empty()) {
                    binding.holdingDisks.push_back(std::move(disk));
                }
            }
        }
        bindings.push_back(std::move(binding));
    }
    for (LoopBinding& binding : bindings) {
        followStackedLoops(binding, bindings);
    }
    return bindings;
}

bool sameFile(int fd, const struct stat& expected) {
    struct stat status {};
    return fstat(fd, &status) == 0 && keyOf(status) == keyOf(expected) &&
           (status.st_mode & S_IFMT) == (expected.st_mode & S_IFMT);
}

bool supportedSectorSize(uint32_t size) {
    return size >= smallestSector && size <= largestSector && (size & (size - 1)) == 0;
}

// Opens the disk for the run's sole use. O_EXCL on a block device fails
// with EBUSY while the disk or one of its partitions is mounted, used as
// swap, or held by RAID, LVM or another program; an image file is locked as
// a whole (flock and a byte-range lock), so that two runs never erase the
// same image at once and no other program that locks it is written under.
int openClaimed(const DiskSpec& request, bool blockDevice, std::string& reason) {
    constexpr int flags = O_RDWR | O_DIRECT | O_CLOEXEC | O_NOCTTY;
    int fd = open(request.path.c_str(), blockDevice ? flags | O_EXCL : flags);
    if (fd < 0 && errno == EINVAL && !blockDevice) {
        // The file system cannot do direct I/O: the disk works with plain I/O.
        fd = open(request.path.c_str(), flags & ~O_DIRECT);
    }
    if (fd < 0) {
        reason = openFailure(errno);
        return -1;
    }
    if (blockDevice) {
        return fd;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        reason = openFailure(errno);
        close(fd);
        return -1;
    }
    // Programs that lock byte ranges instead (virtual machines lock their
    // disk images so) meet this lock of the whole file.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        reason = errno == EAGAIN || errno == EACCES ? "in use" : openFailure(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// The size of an open disk and its sector size.
struct Extent {
    uint64_t bytes = 0;
    uint32_t sectorSize = 0;
};

bool measureBlockDevice(int fd, Extent& extent, std::string& reason) {
    int readOnly = 0;
    int sectorSize = 0;
    if (ioctl(fd, BLKROGET, &readOnly) != 0 || ioctl(fd, BLKGETSIZE64, &extent.bytes) != 0 ||
        ioctl(fd, BLKSSZGET, &sectorSize) != 0) {
        reason = std::string("size unknown: ") + std::strerror(errno);
        return false;
    }
    if (readOnly != 0) {
        reason = "read-only";
        return false;
    }
    extent.sectorSize = static_cast<uint32_t>(sectorSize);
    return true;
}

bool measureImageFile(int fd, uint16_t sectorSize, Extent& extent, std::string& reason) {
    struct stat opened {};
    if (fstat(fd, &opened) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    extent.bytes = static_cast<uint64_t>(opened.st_size);
    extent.sectorSize = sectorSize;
    if (extent.bytes < sectorSize) {
        reason = "smaller than one sector of " + std::to_string(sectorSize) + " bytes";
        return false;
    }
    // A partial sector at the end could be neither addressed nor erased.
    if (const uint64_t partial = extent.bytes % sectorSize; partial != 0) {
        reason = "size " + std::to_string(extent.bytes) + " bytes is not a whole number of " +
                 std::to_string(sectorSize) + "-byte sectors (its last " + std::to_string(partial) +
                 " bytes could not be erased)";
        return false;
    }
    return true;
}

// Whether the request fits the disk's sector size.
bool fitsSectorSize(const DiskSpec& request, bool blockDevice, uint32_t sectorSize,
                    std::string& reason) {
    if (!supportedSectorSize(sectorSize)) {
        reason = "sector size " + std::to_string(sectorSize) + " not supported";
        return false;
    }
    if (blockDevice && request.sectorSizeGiven && request.sectorSize != sectorSize) {
        reason = "has " + std::to_string(sectorSize) + "-byte sectors, not " +
                 std::to_string(request.sectorSize) + " (sector= is for image files)";
        return false;
    }
    if (request.mode != BiosMode::extended && sectorSize != chsSectorBytes) {
        reason = "has " + std::to_string(sectorSize) +
                 "-byte sectors; bios=chs and bios=noparams need 512";
        return false;
    }
    return true;
}

DiskIdentity imageIdentity(const std::string& path) {
    DiskIdentity identity;
    // The name's characters as the code page has them, so the screen shows
    // "Prüfung.img" as it is.
    identity.model = trimmedIdentityText(
        cp437TextOf(std::filesystem::path(path).filename().string()), modelTextWidth);
    identity.firmware = "IMAGE";
    return identity;
}

// Opens a block device or image file that `status` describes; on a refusal
// returns nothing and sets `reason`.
std::unique_ptr<DiskBackend> openDisk(const DiskSpec& request, const struct stat& status,
                                      std::string& reason) {
    const bool blockDevice = S_ISBLK(status.st_mode);
    const std::string folder = blockDevice ? sysfsFolderOf(status.st_rdev) : std::string();
    if (blockDevice && sysfsIsPartition(folder)) {
        reason = "not a whole disk";
        return nullptr;
    }
    if (blockDevice && sysfsIsReadOnly(folder)) {
        reason = "read-only";
        return nullptr;
    }
    OpenFd fd(openClaimed(request, blockDevice, reason));
    if (fd.get() < 0) {
        return nullptr;
    }
    if (!sameFile(fd.get(), status)) {
        reason = "changed while being opened";
        return nullptr;
    }
    Extent extent;
    if (!(blockDevice ? measureBlockDevice(fd.get(), extent, reason)
                      : measureImageFile(fd.get(), request.sectorSize, extent, reason)) ||
        !fitsSectorSize(request, blockDevice, extent.sectorSize, reason)) {
        return nullptr;
    }
    const auto sectors = static_cast<int64_t>(extent.bytes / extent.sectorSize);
    if (sectors == 0) {
        reason = "no medium";
        return nullptr;
    }
    return std::make_unique<LinuxDisk>(
        fd.release(), sectors, static_cast<uint16_t>(extent.sectorSize), request.mode,
        blockDevice ? sysfsIdentity(folder) : imageIdentity(request.path));
}

class DiskOpener {
  public:
    explicit DiskOpener(OpenedDisks& opened) : opened_(opened), loops_(loopBindings()) {}

    void open(const DiskSpec& request) {
        if (opened_.disks.size() >= offeredDiskLimit) {
            // Not even opened: a disk the program does not list stays free.
            opened_.refused.push_back(
                {request.path,
                 "beyond the " + std::to_string(offeredDiskLimit) + " disks the program offers"});
            return;
        }
        std::string reason;
        std::unique_ptr<DiskBackend> disk = tryOpen(request, reason);
        if (!disk) {
            opened_.refused.push_back({request.path, reason});
            return;
        }
        if (hasFaults(request.faults)) {
            disk = std::make_unique<FaultyDisk>(std::move(disk), request.faults);
        }
        opened_.disks.push_back(std::move(disk));
        opened_.paths.push_back(request.path);
    }

  private:
    // A storage already asked for, by every key it is known under.
    struct Named {
        std::vector<DiskKey> keys;
        std::string path;
    };

    std::unique_ptr<DiskBackend> tryOpen(const DiskSpec& request, std::string& reason) {
        struct stat status {};
        if (stat(request.path.c_str(), &status) != 0) {
            reason = openFailure(errno);
            return nullptr;
        }
        if (S_ISDIR(status.st_mode)) {
            reason = "a directory, not a disk";
            return nullptr;
        }
        if (!S_ISBLK(status.st_mode) && !S_ISREG(status.st_mode)) {
            reason = "neither a block device nor an image file";
            return nullptr;
        }
        const DiskKey key = keyOf(status);
        Named named{{key}, request.path};
        for (const LoopBinding& loop : loops_) {
            const bool backsIt =
                std::find(loop.backing.begin(), loop.backing.end(), key) != loop.backing.end();
            if (backsIt) {
                // Written behind the loop device's back, its users would see
                // their data change (or a file system on it break).
                reason = std::string("in use as the backing ") +
                         (key.blockDevice ? "device" : "file") + " of " + loop.path;
                return nullptr;
            }
            const std::string number = key.blockDevice ? deviceNumberText(key.device) : "";
            if (std::find(loop.holdingDisks.begin(), loop.holdingDisks.end(), number) !=
                loop.holdingDisks.end()) {
                reason = "in use: a partition of it is the backing device of " + loop.path;
                return nullptr;
            }
            if (key.blockDevice && number == loop.deviceNumber) {
                named.keys.insert(named.keys.end(), loop.storage.begin(), loop.storage.end());
            }
        }
        for (const Named& earlier : named_) {
            for (const DiskKey& known : named.keys) {
                if (std::find(earlier.keys.begin(), earlier.keys.end(), known) !=
                    earlier.keys.end()) {
                    reason = "given twice: the same disk as " + earlier.path;
                    return nullptr;
                }
            }
        }
        named_.push_back(std::move(named));
        return openDisk(request, status, reason);
    }

    OpenedDisks& opened_;
    const std::vector<LoopBinding> loops_;
    std::vector<Named> named_;
};

}  // namespace

OpenedDisks openDisks(const std::vector<DiskSpec>& requests) {
    OpenedDisks opened;
    DiskOpener opener(opened);
    for (const DiskSpec& request : requests) {
        opener.open(request);
    }
    return opened;
}

OpenedDisks discoverDisks() {
    OpenedDisks opened;
    DiskOpener opener(opened);
    for (const std::string& name : wholeDiskNames(blockFolder)) {
        DiskSpec request;
        request.path = "/dev/" + name;
        // Only the node of this very disk: /dev may hold another under its name.
        struct stat status {};
        if (stat(request.path.c_str(), &status) != 0 || !S_ISBLK(status.st_mode) ||
            sysfsDeviceNumber(blockFolder, name) != deviceNumberText(status.st_rdev)) {
            continue;
        }
        opener.open(request);
    }
    return opened;
}
