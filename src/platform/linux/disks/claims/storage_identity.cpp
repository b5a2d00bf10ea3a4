/*
 * Turns stat results into keys that name storage whatever path led to it, and lists the bound loop
 * devices with the storage behind them. Each binding starts with the keys that its sysfs file name
 * and the opened device give, without duplicates being removed. followStackedLoops then widens
 * them through loop devices on loop devices, and rebuilds storage from backing, so it can run
 * again after a caller has changed the backings.
 */
#include "platform/linux/disks/claims/storage_identity.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/linux/disks/block_device_sysfs.h"
#include "platform/linux/owned_fd.h"

namespace {

std::vector<StorageKey> backingKeys(const BoundLoop& loop) {
    std::vector<StorageKey> keys;
    struct stat status {};
    if (stat(loop.backingFile.c_str(), &status) == 0) {
        keys.push_back(keyOf(status));
    }
    const std::string node = "/dev/" + loop.name;
    const OwnedFd fd(open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    loop_info64 info{};
    // The descriptor is checked against the device number that sysfs gave, so that the ioctl asks
    // the very loop device that was listed. When the open or a check fails, only the key from the
    // named file remains, or none.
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

}  // namespace

StorageKey keyOf(const struct stat& status) {
    if (S_ISBLK(status.st_mode)) {
        return {true, status.st_rdev, 0};
    }
    return {false, status.st_dev, status.st_ino};
}

std::string deviceNumberText(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

bool sameFile(int fd, const struct stat& expected) {
    struct stat status {};
    return fstat(fd, &status) == 0 && keyOf(status) == keyOf(expected) &&
           (status.st_mode & S_IFMT) == (expected.st_mode & S_IFMT);
}

std::vector<LoopBinding> loopBindings(const std::string& blockFolder) {
    std::vector<LoopBinding> bindings;
    for (const BoundLoop& loop : boundLoopDevices(blockFolder)) {
        std::vector<StorageKey> backing = backingKeys(loop);
        LoopBinding binding{
            "/dev/" + loop.name, loop.deviceNumber, loop.backingFile, backing, backing, {},
            std::nullopt};
        for (const StorageKey& key : binding.backing) {
            if (key.blockDevice) {
                // A loop device on partition 8:1 records the disk 8:0 here, which the backing key
                // alone does not show.
                if (std::string disk = sysfsWholeDiskOf(sysfsFolderOf(key.device)); !disk.empty()) {
                    binding.holdingDisks.push_back(std::move(disk));
                }
            }
        }
        bindings.push_back(std::move(binding));
    }
    followStackedLoops(bindings);
    return bindings;
}

void followStackedLoops(std::vector<LoopBinding>& bindings) {
    for (LoopBinding& binding : bindings) {
        binding.storage = binding.backing;
    }
    // What a lower loop device writes to is added to the storage and looked
    // at in turn, down to the end.
    for (LoopBinding& binding : bindings) {
        // The size is read anew on each pass because the list grows below. Only keys not yet in it
        // are added, so the walk ends even where bindings lead back to each other.
        for (std::size_t i = 0; i < binding.storage.size(); ++i) {
            // Copied, not referenced: the push_back below may move the elements.
            const StorageKey key = binding.storage[i];
            if (!key.blockDevice) {
                continue;
            }
            for (const LoopBinding& lower : bindings) {
                if (lower.deviceNumber != deviceNumberText(key.device)) {
                    continue;
                }
                for (const StorageKey& reached : lower.backing) {
                    if (std::find(binding.storage.begin(), binding.storage.end(), reached) ==
                        binding.storage.end()) {
                        binding.storage.push_back(reached);
                    }
                }
                if (!binding.unseen && lower.unseen) {
                    binding.unseen = lower.unseen;
                }
            }
        }
    }
}
