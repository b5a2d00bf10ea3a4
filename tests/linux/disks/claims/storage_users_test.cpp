#include "platform/linux/disks/claims/storage_users.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "linux/disks/disk_test_files.h"

namespace {

namespace fs = std::filesystem;

void put(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

void linkTo(const std::string& target, const std::string& link) {
    fs::create_directories(fs::path(link).parent_path());
    fs::create_symlink(target, link);
}

StorageKey keyAt(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return keyOf(status);
}

TEST(MountInfo, GivesEachMountWithItsPathsUnescaped) {
    const std::string text =
        "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
        "50 32 0:44 / /tmp/a\\040b/mnt rw,nosuid,nodev - fuse.ext4 f.img rw,user_id=0\n"
        "51 32 0:45 / /srv/ro ro,relatime shared:5 master:2 - erofs /srv/back\\134slash.img ro\n"
        "not a mount\n"
        "52 32 7:0 / /cut rw -\n"
        "53 32 7:1 / /tab\\011end rw - ext4 /dev/loop1 rw";
    const std::vector<MountEntry> mounts = parseMountInfo(text);
    ASSERT_EQ(mounts.size(), 4u);
    const std::vector<std::vector<std::string>> expected = {
        {"36", "98:0", "/mnt1", "/mnt2", "ext3", "/dev/root", "rw,errors=continue"},
        {"50", "0:44", "/", "/tmp/a b/mnt", "fuse.ext4", "f.img", "rw,user_id=0"},
        {"51", "0:45", "/", "/srv/ro", "erofs", "/srv/back\\slash.img", "ro"},
        {"53", "7:1", "/", "/tab\tend", "ext4", "/dev/loop1", "rw"},
    };
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        EXPECT_EQ(
            (std::vector<std::string>{std::to_string(mounts[i].id), mounts[i].deviceNumber,
                                      mounts[i].root, mounts[i].mountPoint, mounts[i].fileSystem,
                                      mounts[i].source, mounts[i].options}),
            expected[i]);
    }
}

TEST(MountInfo, GivesAnOptionsValueUnescapedAndAFlagAsEmpty) {
    const std::string options =
        "rw,lowerdir=/l:/m,upperdir=/srv/a\\054b\\040c,workdir=/w,userxattr,metacopy=on";
    EXPECT_EQ(mountOption(options, "upperdir"), "/srv/a,b c");
    EXPECT_EQ(mountOption(options, "lowerdir"), "/l:/m");
    EXPECT_EQ(mountOption(options, "userxattr"), "");
    EXPECT_EQ(mountOption(options, "metacopy"), "on");
    EXPECT_EQ(mountOption(options, "upper"), std::nullopt);
    EXPECT_EQ(mountOption(options, "redirect_dir"), std::nullopt);
}

TEST(FileSystems, GivesEachTypeAndWhetherItNeedsADevice) {
    const std::vector<FileSystemType> types =
        parseFileSystems("nodev\tsysfs\n\text4\nnodev\tfuse\n\tfuseblk\n");
    ASSERT_EQ(types.size(), 4u);
    EXPECT_EQ(types[0].name, "sysfs");
    EXPECT_TRUE(types[0].noDevice);
    EXPECT_EQ(types[1].name, "ext4");
    EXPECT_FALSE(types[1].noDevice);
    EXPECT_EQ(types[3].name, "fuseblk");
    EXPECT_FALSE(types[3].noDevice);
}

TEST(Locks, GiveWhoHoldsALeaseOnAFileAndWhoWaitsForOneOfThisProcess) {
    const std::string text =
        "1: LEASE  ACTIVE    WRITE 300 fe:01:1234 0 EOF\n"
        "2: LEASE  BREAKING  READ 90 fe:01:55 0 EOF\n"
        "2: -> LEASE  BREAKER   READ 301 <none>:0 0 EOF\n"
        "2: -> LEASE  BREAKER   READ 302 <none>:0 0 EOF\n"
        "3: FLOCK  ADVISORY  WRITE 400 fe:01:1234 0 EOF\n"
        "4: OFDLCK ADVISORY  READ  -1 fe:01:1234 100 100\n"
        "5: LEASE  ACTIVE    WRITE 500 103:0a:1234 0 EOF\n"
        "5: -> LEASE  BREAKER   READ 501 <none>:0 0 EOF\n";
    const std::vector<FileLock> locks = parseLocks(text);
    ASSERT_EQ(locks.size(), 8u);
    EXPECT_TRUE(locks[2].waiting);
    EXPECT_FALSE(locks[2].fileKnown);
    const StorageKey held{false, makedev(0xfe, 0x01), 1234};
    const StorageKey own{false, makedev(0xfe, 0x01), 55};
    const StorageKey otherDevice{false, makedev(0x103, 0x0a), 1234};
    EXPECT_EQ(leaseHolders(locks, held, 90), std::vector<int>{300});
    EXPECT_EQ(leaseHolders(locks, own, 90), std::vector<int>{});
    EXPECT_EQ(leaseHolders(locks, own, 1), std::vector<int>{90});
    EXPECT_EQ(leaseHolders(locks, otherDevice, 90), std::vector<int>{500});
    EXPECT_EQ(leaseHolders(locks, {true, makedev(0xfe, 0x01), 0}, 90), std::vector<int>{});
    EXPECT_EQ(leaseBreakers(locks, own, 90), (std::vector<int>{301, 302}));
    EXPECT_EQ(leaseBreakers(locks, held, 90), std::vector<int>{});
    EXPECT_EQ(leaseBreakers(locks, otherDevice, 500), std::vector<int>{501});
}

TEST(ProcessStatus, CountsTheProcessIdsOfEachNamespace) {
    EXPECT_EQ(namespacePidCount("Name:\tsh\nNSpid:\t1395\nNSpgid:\t1395\n"), 1u);
    EXPECT_EQ(namespacePidCount("Name:\tsh\nNSpid:\t48213\t7\t1\n"), 3u);
    EXPECT_EQ(namespacePidCount("Name:\tsh\nPid:\t1395\n"), 0u);
}

TEST(Swaps, GivesThePathOfEachSwapAreaUnescaped) {
    const std::string text =
        "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
        "/dev/sda2                               partition\t8388604\t\t0\t\t-2\n"
        "/srv/swap\\040file                       file\t\t4092\t\t0\t\t-3\n";
    EXPECT_EQ(parseSwaps(text), (std::vector<std::string>{"/dev/sda2", "/srv/swap file"}));
    EXPECT_TRUE(parseSwaps("Filename\tType\tSize\tUsed\tPriority\n").empty());
}

TEST(Maps, GivesTheDeviceAndInodeOfEachMappedFile) {
    const std::string text =
        "55d0c0a00000-55d0c0a02000 r--p 00000000 fd:01 1234567      /usr/bin/sleep\n"
        "7ffd1c1e5000-7ffd1c206000 rw-p 00000000 00:00 0            [stack]\n"
        "7f0000000000-7f0000001000 rw-s 00000000 103:0a 42          /srv/a b.img (deleted)\n";
    const std::vector<MappedFile> files = parseMaps(text);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].device, makedev(0xfd, 0x01));
    EXPECT_EQ(files[0].inode, 1234567u);
    EXPECT_EQ(files[1].device, makedev(0x103, 0x0a));
    EXPECT_EQ(files[1].inode, 42u);
}

// A made-up process folder whose descriptors are links to real files, as
// those of /proc are.
TEST(ProcessesHolding, FindsDescriptorsAndMappingsOfTheFileButNotTheCallersOwn) {
    ScratchFolder folder;
    const std::string image = folder.image("held.img", 512);
    const std::string other = folder.image("other.img", 512);
    const std::string proc = folder.file("proc");
    const StorageKey key = keyAt(image);
    linkTo(other, proc + "/90/fd/0");
    linkTo(image, proc + "/90/fd/7");  // descriptor 7 of the caller itself
    put(proc + "/90/comm", "kehrwerk\n");
    linkTo(image, proc + "/120/fd/3");
    put(proc + "/120/comm", "fuse2fs\n");
    linkTo(other, proc + "/300/fd/1");
    put(
        proc + "/300/maps", "7f0000000000-7f0000001000 rw-s 00000000 " +
                                [&] {
                                    char device[32];
                                    std::snprintf(device, sizeof device, "%x:%02x",
                                                  major(key.device), minor(key.device));
                                    return std::string(device);
                                }() +
                                " " + std::to_string(key.inode) + " " + image + "\n");
    put(proc + "/300/comm", "qemu\n");
    linkTo(proc + "/120", proc + "/self");
    put(proc + "/400/comm", "no files to see\n");

    const std::vector<HoldingProcess> holders = processesHolding(proc, key, 90, {2, 7});
    ASSERT_EQ(holders.size(), 2u);
    EXPECT_EQ(holders[0].pid, 120);
    EXPECT_EQ(holders[0].name, "fuse2fs");
    EXPECT_EQ(holders[1].pid, 300);
    EXPECT_EQ(holders[1].name, "qemu");
    EXPECT_EQ(processesHolding(proc, keyAt(other), 0, {}).size(), 2u);

    // Seen from this process, process 90 is another one.
    const StorageUsers users(
        KernelTables{folder.file("none"), folder.file("none"), folder.file("none"), proc});
    const std::optional<Refusal> refusal = users.holdingProcess({key}, {7});
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusalText(*refusal), "in use: open in process 90 (kehrwerk)");
}

TEST(StorageUsers, AnImageMountedOrSwappedStraightFromItsFileIsInUse) {
    ScratchFolder folder;
    const std::string mounted = folder.image("mounted.img", 512);
    const std::string swap = folder.image("swap.img", 512);
    const std::string free = folder.image("free.img", 512);
    put(folder.file("mountinfo"), "60 32 0:50 / " + folder.file("mnt") + " ro - erofs " + mounted +
                                      " ro\n" +
                                      // A relative source names nothing this process can find.
                                      "61 32 0:51 / /elsewhere rw - fuse.ext4 free.img rw\n");
    put(folder.file("swaps"), "Filename Type Size Used Priority\n" + swap + " file 4 0 -2\n");
    fs::create_directory(folder.file("block"));
    const StorageUsers users(KernelTables{folder.file("mountinfo"), folder.file("swaps"),
                                          folder.file("block"), folder.file("proc")});

    const std::optional<Refusal> mount = users.usageOf(keyAt(mounted));
    ASSERT_TRUE(mount);
    EXPECT_EQ(refusalText(*mount), "in use: mounted at " + folder.file("mnt"));
    const std::optional<Refusal> swapped = users.usageOf(keyAt(swap));
    ASSERT_TRUE(swapped);
    EXPECT_EQ(refusalText(*swapped), "in use as swap");
    EXPECT_FALSE(users.usageOf(keyAt(free)));
}

// A block device node of this machine, and the device it refers to; none
// where /dev holds none.
std::optional<std::pair<std::string, dev_t>> someBlockDevice() {
    for (const fs::directory_entry& entry : fs::directory_iterator("/dev")) {
        struct stat status {};
        if (lstat(entry.path().c_str(), &status) == 0 && S_ISBLK(status.st_mode)) {
            return std::make_pair(entry.path().string(), status.st_rdev);
        }
    }
    return std::nullopt;
}

// As maps writes a device number: major and minor in hex.
std::string mapsDevice(dev_t device) {
    char text[32];
    std::snprintf(text, sizeof text, "%02x:%02x", major(device), minor(device));
    return text;
}

// A process that has mapped a block device and closed its descriptor holds
// it: its maps name the device node's own file, map_files what it refers to.
TEST(ProcessesHolding, FindsAMappedBlockDeviceByTheDeviceItRefersTo) {
    const std::optional<std::pair<std::string, dev_t>> device = someBlockDevice();
    if (!device) {
        GTEST_SKIP() << "no block device node in /dev";
    }
    ScratchFolder folder;
    const std::string image = folder.image("mapped.img", 512);
    const std::string proc = folder.file("proc");
    struct stat node {};
    ASSERT_EQ(lstat(device->first.c_str(), &node), 0);
    const std::string nodeFile = mapsDevice(node.st_dev) + " " + std::to_string(node.st_ino);
    // High and low addresses: maps pads the latter with zeros, map_files does not.
    put(proc + "/500/maps",
        "7f0000000000-7f0000001000 rw-s 00000000 " + nodeFile + " " + device->first + "\n");
    linkTo(device->first, proc + "/500/map_files/7f0000000000-7f0000001000");
    put(proc + "/500/comm", "mapper\n");
    put(proc + "/510/maps",
        "00400000-00401000 r--s 00000000 " + nodeFile + " " + device->first + "\n");
    linkTo(device->first, proc + "/510/map_files/400000-401000");
    put(proc + "/510/comm", "low\n");
    // A mapped file on the device is no mapping of the device.
    const StorageKey imageKey = keyAt(image);
    put(proc + "/520/maps", "7f0000000000-7f0000001000 rw-s 00000000 " +
                                mapsDevice(imageKey.device) + " " + std::to_string(imageKey.inode) +
                                " " + image + "\n");
    linkTo(image, proc + "/520/map_files/7f0000000000-7f0000001000");
    put(proc + "/520/comm", "file\n");

    const std::vector<HoldingProcess> holders =
        processesHolding(proc, StorageKey{true, device->second, 0}, 0, {});
    ASSERT_EQ(holders.size(), 2u);
    EXPECT_EQ(holders[0].name, "mapper");
    EXPECT_EQ(holders[1].name, "low");
    EXPECT_EQ(processesHolding(proc, imageKey, 0, {}).size(), 1u);
}

// A FUSE daemon started in the image's folder mounts it by a relative name:
// the daemon that serves the mount (its connection is the mount's minor
// number) holds the image open under that name, or finds it from its
// working folder.
TEST(StorageUsers, AnImageAFuseDaemonServesByARelativeNameIsMounted) {
    ScratchFolder folder;
    const std::string served = folder.image("served.img", 512);
    fs::create_directory(folder.file("elsewhere"));
    const std::string sameName = folder.image("elsewhere/served.img", 512);
    const std::string byFolder = folder.image("cwd.img", 512);
    const std::string proc = folder.file("proc");
    // The made-up FUSE device: /dev/null stands in for /dev/fuse.
    struct stat null {};
    ASSERT_EQ(stat("/dev/null", &null), 0);
    put(folder.file("fuse-dev"), deviceNumberText(null.st_rdev) + "\n");
    const auto daemon = [&](const std::string& pid, int connection) {
        linkTo("/dev/null", proc + "/" + pid + "/fd/4");
        put(proc + "/" + pid + "/fdinfo/4",
            "pos:\t0\nflags:\t0100002\nfuse_connection:\t" + std::to_string(connection) + "\n");
        linkTo("/", proc + "/" + pid + "/cwd");
    };
    daemon("700", 51);
    linkTo(served, proc + "/700/fd/3");
    daemon("710", 99);
    linkTo(sameName, proc + "/710/fd/3");
    daemon("720", 53);
    fs::remove(proc + "/720/cwd");
    linkTo(folder.file(""), proc + "/720/cwd");
    put(folder.file("mountinfo"),
        "62 32 0:51 / /served rw - fuse.ext4 served.img rw\n"
        "63 32 0:53 / /by-folder rw - fuse.ext4 ./cwd.img rw\n"
        "64 32 0:54 / /unserved rw - fuse.ext4 served.img rw\n");
    fs::create_directory(folder.file("block"));
    KernelTables tables{folder.file("mountinfo"), folder.file("none"), folder.file("block"), proc};
    tables.fuseDevice = folder.file("fuse-dev");
    const StorageUsers users(tables);

    const std::vector<std::pair<std::string, std::string>> cases = {
        {served, "in use: mounted at /served"},
        {byFolder, "in use: mounted at /by-folder"},
        {sameName, "none"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        const std::optional<Refusal> usage = users.usageOf(keyAt(path));
        EXPECT_EQ(usage ? refusalText(*usage) : "none", reason);
    }
}

// Every process is seen only from the machine's own PID namespace, where
// /proc shows the first process and every process's descriptors.
TEST(StorageUsers, SeesEveryProcessOnlyWhereNothingIsHidden) {
    struct Case {
        std::string what;
        std::string nsPid;
        std::string pidNamespace;
        bool first;
        bool hiddenDescriptors;
        bool seen;
    };
    const std::vector<Case> cases = {
        {"all", "1395", "pid:[4026531836]", true, false, true},
        {"a namespace within that of /proc", "48213\t7", "pid:[4026531836]", true, false, false},
        {"a namespace of its own /proc", "7", "pid:[4026532291]", true, false, false},
        {"processes hidden", "1395", "pid:[4026531836]", false, false, false},
        {"descriptors hidden", "1395", "pid:[4026531836]", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const std::string proc = folder.file("proc");
        put(proc + "/self/status", "Name:\tkehrwerk\nNSpid:\t" + c.nsPid + "\n");
        linkTo(c.pidNamespace, proc + "/self/ns/pid");
        if (c.first) {
            fs::create_directories(proc + "/1/fd");
        }
        fs::create_directories(proc + "/1395/fd");
        if (c.hiddenDescriptors) {
            // What cannot be read as a folder, as another user's fd is not.
            put(proc + "/2000/fd", "");
        }
        const StorageUsers users(
            KernelTables{folder.file("none"), folder.file("none"), folder.file("none"), proc});
        EXPECT_EQ(users.seesEveryProcess(), c.seen);
    }
}

}  // namespace
