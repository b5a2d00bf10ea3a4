/*
 * Checks the functions that read block devices out of sysfs: which disks are offered and in what
 * order, their identity texts, partition and read-only flags, bound loop devices and the disk
 * behind a partition. The tests build a small tree in a scratch folder, hand its path to the
 * function under test and compare the answer, so neither real devices nor the machine's own /sys
 * are touched. Most entries are plain attribute files; where the code has to climb from a disk to
 * its parents, the tree also holds symbolic links, and these have to be in place before files are
 * written through them.
 */
#include "platform/linux/disks/block_device_sysfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "disk_test_files.h"

namespace {

void put(const ScratchFolder& folder, const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder.file(name);
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next call reads it. Embedded NUL bytes are written too, as the length comes from the string.
    std::ofstream(path) << text;
}

TEST(WholeDiskNames, OffersWholeDisksInNaturalOrderAndLeavesOutTheUninteresting) {
    ScratchFolder block;
    for (const char* disk :
         {"sdb", "sda", "sdaa", "nvme0n10", "nvme0n2", "nvme1n1", "vda", "mmcblk0", "loop3"}) {
        put(block, std::string(disk) + "/size", "2048\n");
    }
    put(block, "loop3/loop/backing_file", "/srv/images/disk.img\n");
    put(block, "loop10/size", "2048\n");
    put(block, "loop10/loop/backing_file", "/srv/images/other.img\n");
    for (const char* skipped : {"ram0", "zram0", "dm-0", "md127", "sr0", "fd0", "mmcblk0boot0",
                                "mmcblk0rpmb", "loop0", "nvme0n3", "sdc"}) {
        put(block, std::string(skipped) + "/size", "2048\n");
    }
    // A backing file that holds only a newline counts as none, so loop0 is left out although its
    // size is not zero.
    put(block, "loop0/loop/backing_file", "\n");  // detached
    // The nonzero sizes written above would let nvme0n3 and sdc pass; these flags alone keep them
    // out.
    put(block, "nvme0n3/hidden", "1\n");
    put(block, "sdc/partition", "1\n");
    put(block, "sdd/size", "0\n");  // a card reader without a card
    put(block, "nvme0n1/size", "1000215216\n");

    // The machine's own disks come before the loop devices.
    EXPECT_EQ(wholeDiskNames(block.file("")),
              (std::vector<std::string>{"mmcblk0", "nvme0n1", "nvme0n2", "nvme0n10", "nvme1n1",
                                        "sda", "sdaa", "sdb", "vda", "loop3", "loop10"}));
    // A folder that does not exist gives an empty list rather than an exception.
    EXPECT_TRUE(wholeDiskNames(block.file("missing")).empty());
}

TEST(NaturalLess, ComparesDigitRunsAsNumbers) {
    std::vector<std::string> names = {"sd10", "sd9", "sd09x", "sd", "sda", "nvme10n1", "nvme2n1"};
    std::sort(names.begin(), names.end(), naturalLess);
    // "sd9" and "sd09x" tie on the number 9, so the shorter name comes first; "sd10" follows
    // because 10 > 9, and "sda" is last because digits sort before letters.
    EXPECT_EQ(names, (std::vector<std::string>{"nvme2n1", "nvme10n1", "sd", "sd9", "sd09x", "sd10",
                                               "sda"}));
}

TEST(SysfsIdentity, ReadsModelSerialAndFirmwareOfEachKindOfDisk) {
    ScratchFolder sys;
    // An ATA disk behind the SCSI layer: the serial in the unit serial page.
    put(sys, "sda/device/model", "Samsung SSD 870 EVO 1TB \n");
    put(sys, "sda/device/rev", "2B6Q\n");
    // The page has a four-byte header whose last two bytes give the serial's length: 0x0f is 15
    // characters, 19 bytes in all. The explicit count is needed because the text starts with a
    // NUL, which would otherwise end the string at once.
    put(sys, "sda/device/vpd_pg80", std::string("\x00\x80\x00\x0fS5Y2NX0R123456A", 19));
    // NVMe: the controller's attributes.
    put(sys, "nvme0n1/device/model", "WDC WDS100T2B0C-00PXH0                  \n");
    // sysfsIdentity drops the blanks on both sides, while the drive listing test expects
    // blockDeviceReport to keep the leading ones.
    put(sys, "nvme0n1/device/serial", "    21021G801234      \n");
    put(sys, "nvme0n1/device/firmware_rev", "211070WD\n");
    // virtio: only a serial beside the disk, so the kernel name is the model.
    put(sys, "vda/serial", "10485966630812329061\n");
    // Makes a device folder without a model file, so the folder's mere presence must not stop the
    // fallback to the kernel name.
    put(sys, "vda/device/status", "7\n");
    // Control bytes and over-long texts.
    put(sys, "sdz/device/model", std::string("Bad\x1b[2JModel") + std::string(60, 'M'));
    put(sys, "sdz/device/serial", "SERIAL\x7f\xff" + std::string(30, '9'));
    put(sys, "sdz/device/rev", "1.02.03.04");

    const std::vector<std::pair<std::string, DiskIdentity>> cases = {
        {"sda", {"Samsung SSD 870 EVO 1TB", "S5Y2NX0R123456A", "2B6Q"}},
        {"nvme0n1", {"WDC WDS100T2B0C-00PXH0", "21021G801234", "211070WD"}},
        {"vda", {"vda", "10485966630812329061", ""}},
        {"sdz",
         {"Bad?[2JModel" + std::string(28, 'M'), "SERIAL??" + std::string(12, '9'), "1.02.03."}},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        const DiskIdentity identity = sysfsIdentity(sys.file(name));
        EXPECT_EQ(identity.model, expected.model);
        EXPECT_EQ(identity.serial, expected.serial);
        EXPECT_EQ(identity.firmware, expected.firmware);
    }
}

// A disk folder whose device lies at `devicePath` in a devices tree beside
// it, on the bus `subsystem`.
void putDevice(const ScratchFolder& sys, const std::string& disk, const std::string& devicePath,
               const std::string& subsystem) {
    namespace fs = std::filesystem;
    fs::create_directories(sys.file("devices/" + devicePath));
    fs::create_directories(sys.file("bus/" + subsystem));
    fs::create_directories(sys.file("block/" + disk));
    // Must run before any file is put under the disk's "device": put would create a real folder
    // there, and making the link would then fail. Afterwards such files land in the devices tree.
    fs::create_directory_symlink(sys.file("devices/" + devicePath),
                                 sys.file("block/" + disk + "/device"));
    fs::create_directory_symlink(sys.file("bus/" + subsystem),
                                 sys.file("devices/" + devicePath + "/subsystem"));
}

TEST(SysfsIdentity, JoinsVendorAndProductOfSCSIDisksAndFindsTheSerialOfUsbDisks) {
    ScratchFolder sys;
    // virtio-scsi: INQUIRY's fields as the kernel keeps them, padded.
    putDevice(sys, "sda", "pci0000:00/0000:00:03.0/virtio1/host2/target2:0:0/2:0:0:0", "scsi");
    put(sys, "block/sda/device/vendor", "KEHRWERK\n");
    put(sys, "block/sda/device/model", "LAB SCSI DISK   \n");
    put(sys, "block/sda/device/vpd_pg80", std::string("\x00\x80\x00\x0bLABSCSI0004", 15));
    // libata's placeholder vendor names no maker.
    putDevice(sys, "sdb", "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0", "scsi");
    put(sys, "block/sdb/device/vendor", "ATA     \n");
    put(sys, "block/sdb/device/model", "KEHRWERK LAB SAT\n");
    // USB mass storage without a unit serial number page: the USB device's
    // own serial, not the host controller's (the root hub has one too).
    const std::string hub = "pci0000:00/0000:00:04.0/usb2";
    // The hub is a parent folder of this device, so a search upwards from the disk meets the
    // device's serial first and has to stop there.
    const std::string usbDevice = hub + "/2-1";
    putDevice(sys, "sdc", usbDevice + "/2-1:1.0/host3/target3:0:0/3:0:0:0", "scsi");
    put(sys, "block/sdc/device/vendor", "QEMU    \n");
    put(sys, "block/sdc/device/model", "QEMU HARDDISK   \n");
    put(sys, "devices/" + usbDevice + "/idVendor", "46f4\n");
    put(sys, "devices/" + usbDevice + "/serial", "LABUSB0005\n");
    put(sys, "devices/" + hub + "/idVendor", "1d6b\n");
    put(sys, "devices/" + hub + "/serial", "0000:00:04.0\n");
    // Where the page exists, it is the disk's serial.
    putDevice(sys, "sdd", usbDevice + "/2-1:1.0/host4/target4:0:0/4:0:0:0", "scsi");
    put(sys, "block/sdd/device/model", "Bridge\n");
    // This disk hangs on the same USB device as sdc, so LABUSB0005 is within reach too; the page
    // has to win.
    put(sys, "block/sdd/device/vpd_pg80", std::string("\x00\x80\x00\x04PAGE", 8));

    const std::vector<std::pair<std::string, DiskIdentity>> cases = {
        {"sda", {"KEHRWERK LAB SCSI DISK", "LABSCSI0004", ""}},
        {"sdb", {"KEHRWERK LAB SAT", "", ""}},
        {"sdc", {"QEMU QEMU HARDDISK", "LABUSB0005", ""}},
        {"sdd", {"Bridge", "PAGE", ""}},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        const DiskIdentity identity = sysfsIdentity(sys.file("block/" + name));
        EXPECT_EQ(identity.model, expected.model);
        EXPECT_EQ(identity.serial, expected.serial);
        // The serial asked for alone must agree with the one inside the identity, whether it came
        // from the page, from USB or is empty.
        EXPECT_EQ(sysfsSerial(sys.file("block/" + name)), expected.serial);
    }
}

TEST(SysfsFlags, TellPartitionsAndReadOnlyDevices) {
    ScratchFolder sys;
    put(sys, "sda/ro", "0\n");
    put(sys, "sda1/partition", "1\n");
    put(sys, "sr0/ro", "1\n");
    // sda has no partition file at all, which means a whole disk; its ro file exists, so there the
    // value decides.
    EXPECT_FALSE(sysfsIsPartition(sys.file("sda")));
    EXPECT_TRUE(sysfsIsPartition(sys.file("sda1")));
    EXPECT_FALSE(sysfsIsReadOnly(sys.file("sda")));
    EXPECT_TRUE(sysfsIsReadOnly(sys.file("sr0")));
}

TEST(BoundLoopDevices, NamesEachBoundLoopDeviceWithItsNumberAndBackingFile) {
    ScratchFolder block;
    put(block, "loop10/loop/backing_file", "/srv/images/b.img\n");
    put(block, "loop10/dev", "7:10\n");
    // The blank inside the path and the kernel's "(deleted)" suffix are kept; only the newline
    // goes.
    put(block, "loop2/loop/backing_file", "/srv/images/a b.img (deleted)\n");
    put(block, "loop2/dev", "7:2\n");
    put(block, "loop0/loop/backing_file", "");  // detached
    put(block, "loop0/dev", "7:0\n");
    put(block, "loop1/dev", "7:1\n");  // never bound
    put(block, "sda/dev", "8:0\n");

    const std::vector<BoundLoop> loops = boundLoopDevices(block.file(""));
    // Of the five devices only loop2 and loop10 have a non-empty backing file. They come in
    // natural order, 2 before 10, although loop10 was created first.
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[0].name, "loop2");
    EXPECT_EQ(loops[0].deviceNumber, "7:2");
    EXPECT_EQ(loops[0].backingFile, "/srv/images/a b.img (deleted)");
    EXPECT_EQ(loops[1].name, "loop10");
    EXPECT_EQ(loops[1].deviceNumber, "7:10");
    EXPECT_EQ(loops[1].backingFile, "/srv/images/b.img");
    EXPECT_TRUE(boundLoopDevices(block.file("missing")).empty());
}

TEST(SysfsWholeDiskOf, FindsTheDiskThatHoldsAPartitionThroughTheDeviceLinks) {
    ScratchFolder sys;
    put(sys, "block/sdb/dev", "8:16\n");
    put(sys, "block/sdb/sdb1/dev", "8:17\n");
    put(sys, "block/sdb/sdb1/partition", "1\n");
    std::filesystem::create_directories(sys.file("dev/block"));
    // The link has to be resolved before going up: the parent of block/sdb/sdb1 is sdb, whose dev
    // file says 8:16, whereas the parent of the link itself is just dev/block.
    std::filesystem::create_directory_symlink("../../block/sdb/sdb1", sys.file("dev/block/8:17"));
    std::filesystem::create_directory_symlink("../../block/sdb", sys.file("dev/block/8:16"));

    EXPECT_EQ(sysfsWholeDiskOf(sys.file("dev/block/8:17")), "8:16");
    // A whole disk has no disk above it, and an unknown number has no link; both give an empty
    // string.
    EXPECT_EQ(sysfsWholeDiskOf(sys.file("dev/block/8:16")), "");
    EXPECT_EQ(sysfsWholeDiskOf(sys.file("dev/block/9:0")), "");
}

}  // namespace
