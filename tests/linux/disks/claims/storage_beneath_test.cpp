#include "platform/linux/disks/claims/storage_beneath.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "linux/disks/disk_test_files.h"

namespace {

namespace fs = std::filesystem;

const std::vector<FileSystemType> machineTypes = parseFileSystems(
    "nodev\tsysfs\nnodev\ttmpfs\nnodev\tramfs\n\text4\n\tbtrfs\nnodev\tnfs\nnodev\tcifs\n"
    "\tfuseblk\nnodev\tfuse\nnodev\toverlay\nnodev\t9p\n");

TEST(FileSystemReach, OnlyDevicesAndTheKernelsMemoryKeepTheirBytesInSight) {
    const std::vector<std::pair<std::string, FileSystemReach>> cases = {
        {"ext4", FileSystemReach::keepsItsBytes},
        {"btrfs", FileSystemReach::keepsItsBytes},
        {"tmpfs", FileSystemReach::keepsItsBytes},
        {"ramfs", FileSystemReach::keepsItsBytes},
        {"overlay", FileSystemReach::overlay},
        {"nfs", FileSystemReach::unseen},
        {"cifs", FileSystemReach::unseen},
        {"9p", FileSystemReach::unseen},
        {"sysfs", FileSystemReach::unseen},
        {"fuse", FileSystemReach::unseen},
        {"fuse.sshfs", FileSystemReach::unseen},
        // ntfs-3g needs a block device, and yet its daemon places the bytes.
        {"fuseblk", FileSystemReach::unseen},
        // Not a type this kernel knows.
        {"xfs", FileSystemReach::unseen},
    };
    for (const auto& [type, reach] : cases) {
        SCOPED_TRACE(type);
        EXPECT_EQ(reachOf(type, machineTypes), reach);
    }
}

// Overlays described by a made-up mount table over real folders: an
// overlay's file that is its upper file is a hard link to it.
class StorageBeneathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"lower", "upper", "merged", "upper2", "merged2", "ro", "remote",
                                 "remote/up", "merged3"}) {
            fs::create_directories(folder.file(name));
        }
        struct stat status {};
        ASSERT_EQ(stat(folder.file("").c_str(), &status), 0);
        const std::string device = deviceNumberText(status.st_dev);
        mounts = parseMountInfo(
            "9000 1 " + device + " / / rw - ext4 /dev/root rw\n" +
            // Beside a mount on another device: it holds none of these files.
            "9001 9000 0:99 / " + folder.file("merged") + " rw - ext4 /dev/other rw\n" +
            "9002 9000 " + device + " / " + folder.file("merged") +
            " rw - overlay overlay rw,lowerdir=" + folder.file("lower") +
            ",upperdir=" + folder.file("upper") + ",workdir=/w\n" + "9003 9000 " + device + " / " +
            folder.file("merged2") + " rw - overlay overlay rw,lowerdir=/l,upperdir=" +
            folder.file("upper2") + ",workdir=/w,userxattr\n" + "9004 9000 " + device + " / " +
            folder.file("ro") + " ro - overlay overlay ro,lowerdir=/a:/b\n" + "9005 9000 " +
            device + " / " + folder.file("remote") + " rw - fuse.sshfs host:/srv rw\n" +
            "9006 9000 " + device + " / " + folder.file("merged3") +
            " rw - overlay overlay rw,lowerdir=/l,upperdir=" + folder.file("remote/up") +
            ",workdir=/w\n");
    }

    // A file in the upper folder `upper`, shown by the overlay in `merged`.
    std::string upperFile(const std::string& upper, const std::string& merged,
                          const std::string& name) {
        const std::string path = folder.image(upper + "/" + name, 1024);
        EXPECT_EQ(link(path.c_str(), folder.file(merged + "/" + name).c_str()), 0);
        return path;
    }

    FileBeneath beneath(const std::string& path) {
        struct stat status {};
        EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
        return fileBeneath(path, status, mounts, machineTypes);
    }

    ScratchFolder folder;
    std::vector<MountEntry> mounts;
};

TEST_F(StorageBeneathTest, AnOverlaysFileIsItsFileInTheUpperLayer) {
    const std::string plain = folder.image("plain.img", 1024);
    const std::string upper = upperFile("upper", "merged", "top.img");
    // Copied up: the overlay gives it the inode number of its lower file.
    const std::string copied = folder.image("upper2/copied.img", 1024);
    folder.image("merged2/copied.img", 1024);
    if (lsetxattr(copied.c_str(), "user.overlay.origin", "x", 1, 0) != 0) {
        GTEST_SKIP() << "no user attributes on " << copied;
    }
    const std::string deep = upperFile("remote/up", "merged3", "deep.img");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {plain, plain},
        {folder.file("merged/top.img"), upper},
        {folder.file("merged2/copied.img"), copied},
        // The upper layer lies on FUSE: the path is followed, and refused.
        {folder.file("merged3/deep.img"), deep},
    };
    for (const auto& [path, file] : cases) {
        SCOPED_TRACE(path);
        const FileBeneath found = beneath(path);
        EXPECT_EQ(found.path, file);
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        ASSERT_FALSE(found.keys.empty());
        EXPECT_EQ(found.keys.front(), keyOf(status));
        EXPECT_EQ(found.keys.back(), keyOf(found.status));
        EXPECT_EQ(found.keys.size(), path == file ? 1u : 2u);
    }
    EXPECT_FALSE(beneath(folder.file("merged/top.img")).refusal);
    EXPECT_FALSE(beneath(folder.file("merged2/copied.img")).refusal);
}

TEST_F(StorageBeneathTest, WhatTheProgramCannotVouchForIsNamed) {
    folder.image("merged/low.img", 1024);
    folder.image("upper/other.img", 1024);
    folder.image("merged/other.img", 1024);
    const std::string meta = upperFile("upper2", "merged2", "meta.img");
    if (lsetxattr(meta.c_str(), "user.overlay.metacopy", "", 0, 0) != 0) {
        GTEST_SKIP() << "no user attributes on " << meta;
    }
    folder.image("ro/file.img", 1024);
    folder.image("remote/a.img", 1024);
    upperFile("remote/up", "merged3", "deep.img");
    const std::string lower = "its data lies in a lower layer of the overlay at ";
    const std::string unresolved = "cannot tell which file beneath the overlay at ";
    const std::string unseen =
        "cannot tell who else uses its storage beneath fuse.sshfs (name it with ,unshared if no "
        "one does)";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"merged/low.img", lower + folder.file("merged") + ", which writing would not reach"},
        {"merged2/meta.img", lower + folder.file("merged2") + ", which writing would not reach"},
        {"ro/file.img", lower + folder.file("ro") + ", which writing would not reach"},
        // Another file in the upper layer than the one the overlay shows.
        {"merged/other.img", unresolved + folder.file("merged") + " holds its data"},
        {"remote/a.img", unseen},
        {"merged3/deep.img", unseen},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        const FileBeneath found = beneath(folder.file(name));
        ASSERT_TRUE(found.refusal);
        EXPECT_EQ(refusalText(*found.refusal), reason);
    }
}

TEST_F(StorageBeneathTest, AFileIsOnTheDeepestMountOfItsDeviceThatHoldsIt) {
    const std::string plain = folder.image("plain.img", 1024);
    folder.image("merged/low.img", 1024);
    struct stat status {};
    ASSERT_EQ(stat(plain.c_str(), &status), 0);
    const MountEntry* root = mountOf(plain, status, mounts);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->id, 9000);
    ASSERT_EQ(stat(folder.file("merged/low.img").c_str(), &status), 0);
    const MountEntry* overlay = mountOf(folder.file("merged/low.img"), status, mounts);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->id, 9002);
    EXPECT_EQ(mountOf(plain, status, {}), nullptr);
}

}  // namespace
