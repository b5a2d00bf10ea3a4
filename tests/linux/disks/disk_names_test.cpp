/*
 * Checks how disks are found and named from sysfs: their by-id and by-path names, their bus, and
 * the disks that tell a given serial number. Each test that needs disks builds a small sysfs tree
 * in a scratch folder, fills it with the same set of lab disks and passes its block folder to the
 * functions under test. A disk has to be added before its attributes are written, because the
 * attributes go through the links that adding it creates. The last test needs no tree, as it only
 * takes paths apart.
 */
#include "platform/linux/disks/disk_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "disk_test_files.h"

namespace {

namespace fs = std::filesystem;

// A sysfs of block devices: block/NAME links to the disk's folder in the
// devices tree, as the kernel lays it out.
class FakeSysfs {
  public:
    // The disk NAME at `devicePath` (from devices/, its own folder
    // included), its device folder `deviceFolder` levels above it.
    void addDisk(const std::string& name, const std::string& devicePath, int deviceLevels = 2) {
        const fs::path disk = root_.file("devices/" + devicePath);
        fs::create_directories(disk);
        fs::create_directories(root_.file("block"));
        // put() writes through this link, so block/sda/size lands in the disk's folder under
        // devices/. Had put() been called first, block/NAME would be an ordinary folder and making
        // the link would throw.
        fs::create_directory_symlink(disk, root_.file("block/" + name));
        fs::path device = disk;
        // With the default of two levels, .../0:0:0:0/block/sda leads to the folder 0:0:0:0. An
        // NVMe namespace lies directly in its controller's folder and needs one.
        for (int i = 0; i < deviceLevels; ++i) {
            device = device.parent_path();
        }
        fs::create_directory_symlink(device, disk / "device");
        put("block/" + name + "/size", "67584\n");
    }
    // Missing folders on the way are created, and a file that exists is overwritten. An empty text
    // therefore serves to make a folder appear.
    void put(const std::string& name, const std::string& text) const {
        const fs::path path = root_.file(name);
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    std::string block() const { return root_.file("block"); }

  private:
    // Removes the whole tree when the object goes. It cannot be copied, so a FakeSysfs is handed
    // on by reference.
    ScratchFolder root_;
};

// A unit serial number page that holds `serial`.
std::string serialPage(const std::string& serial) {
    // The length 3 is given because the literal begins with a zero byte and would otherwise end
    // there. The fourth byte is the length of the serial, 11 for LABSATA0001, so a serial must
    // stay below 256 characters.
    return std::string("\x00\x80\x00", 3) + static_cast<char>(serial.size()) + serial;
}

// An ATA information page whose IDENTIFY data holds `model`.
std::string ataInformationPage(const std::string& model) {
    // 572 bytes are 60 of header and 512 of IDENTIFY data; the model begins at byte 54 of that
    // data.
    std::string page(572, '\0');
    std::string padded = model;
    // Blanks fill the field to 40 characters, and a longer model would be cut. The even length
    // also keeps padded[i + 1] within the text.
    padded.resize(40, ' ');
    for (std::size_t i = 0; i < padded.size(); i += 2) {
        // ATA texts store the two characters of each word swapped: KEHRWERK is written as
        // EKRHEWKR.
        page[60 + 54 + i] = padded[i + 1];
        page[60 + 54 + i + 1] = padded[i];
    }
    return page;
}

// The lab's disks, one per bus, as QEMU's pc machine gives them.
void addLabDisks(FakeSysfs& sys) {
    const std::string pci = "pci0000:00/";
    sys.addDisk("sda", pci + "0000:00:05.0/ata1/host0/target0:0:0/0:0:0:0/block/sda");
    sys.put("devices/" + pci + "0000:00:05.0/ata1/ata_port/ata1/port_no", "1\n");
    sys.put("block/sda/device/vendor", "ATA     \n");
    // INQUIRY has room for 16 characters and loses the end of the model. The expected by-id name
    // has SATA in full, so it must come from the page written below.
    sys.put("block/sda/device/model", "KEHRWERK LAB SAT\n");
    sys.put("block/sda/device/vpd_pg80", serialPage("LABSATA0001"));
    sys.put("block/sda/device/vpd_pg89", ataInformationPage("KEHRWERK LAB SATA DISK"));
    // An IDE disk on the second channel, its slave; no ATA information
    // page, so the model is INQUIRY's 16 characters.
    sys.addDisk("sdb", pci + "0000:00:01.1/ata8/host7/target7:0:1/7:0:1:0/block/sdb");
    // The by-path name takes this number and not the 8 of ata8: the disk is expected as ata-2.1,
    // port 2 and target 1.
    sys.put("devices/" + pci + "0000:00:01.1/ata8/ata_port/ata8/port_no", "2\n");
    sys.put("block/sdb/device/vendor", "ATA     \n");
    sys.put("block/sdb/device/model", "KEHRWERK LAB IDE\n");
    sys.put("block/sdb/device/vpd_pg80", serialPage("LABIDE0002"));
    sys.addDisk("nvme0n1", pci + "0000:00:06.0/nvme/nvme0/nvme0n1", 1);
    // The blanks that pad the model and the serial must vanish from the name, while those within
    // the model become underscores.
    sys.put("block/nvme0n1/device/model", "QEMU NVMe Ctrl                          \n");
    sys.put("block/nvme0n1/device/serial", "LABNVME0003         \n");
    // The namespace number ends two of the expected names, the _1 of the second by-id name and the
    // nvme-1 of the by-path name.
    sys.put("block/nvme0n1/nsid", "1\n");
    sys.put("block/nvme0n1/wwid", "nvme.1b36-4c4142-51454d55-00000001\n");
    // virtio-scsi, the second of two SCSI hosts of that controller.
    sys.addDisk("sdc", pci + "0000:00:03.0/virtio1/host3/target3:0:0/3:0:0:0/block/sdc");
    // Makes host2 exist beside the disk's host3. The name counts hosts from the lowest one of the
    // controller, so host3 is expected as scsi-1.
    sys.put("devices/" + pci + "0000:00:03.0/virtio1/host2/scsi_host", "");
    sys.put("block/sdc/device/vendor", "KEHRWERK\n");
    sys.put("block/sdc/device/model", "LAB SCSI DISK   \n");
    sys.put("block/sdc/device/vpd_pg80", serialPage("LABSCSI0004"));
    const std::string usb = pci + "0000:00:04.0/usb2/2-1";
    sys.addDisk("sdd", usb + "/2-1:1.0/host4/target4:0:0/4:0:0:0/block/sdd");
    sys.put("devices/" + usb + "/idVendor", "46f4\n");
    // The serial is that of the USB device, several folders above the disk. In the by-path name
    // the bus number gives way to 0: 2-1:1.0 becomes usb-0:1:1.0.
    sys.put("devices/" + usb + "/serial", "LABUSB0005\n");
    sys.put("block/sdd/device/vendor", "QEMU    \n");
    sys.put("block/sdd/device/model", "QEMU HARDDISK   \n");
    sys.addDisk("vda", pci + "0000:00:07.0/virtio2/block/vda");
    sys.put("block/vda/serial", "LABVBLK0006\n");
}

TEST(StableNames, DerivesTheByIdAndByPathNamesOfEachBus) {
    FakeSysfs sys;
    addLabDisks(sys);
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"sda",
         {"by-id/ata-KEHRWERK_LAB_SATA_DISK_LABSATA0001", "by-path/pci-0000:00:05.0-ata-1",
          "by-path/pci-0000:00:05.0-ata-1.0"}},
        {"sdb",
         {"by-id/ata-KEHRWERK_LAB_IDE_LABIDE0002", "by-path/pci-0000:00:01.1-ata-2",
          "by-path/pci-0000:00:01.1-ata-2.1"}},
        {"nvme0n1",
         {"by-id/nvme-QEMU_NVMe_Ctrl_LABNVME0003", "by-id/nvme-QEMU_NVMe_Ctrl_LABNVME0003_1",
          "by-id/nvme-nvme.1b36-4c4142-51454d55-00000001", "by-path/pci-0000:00:06.0-nvme-1"}},
        {"sdc", {"by-path/pci-0000:00:03.0-scsi-1:0:0:0"}},
        {"sdd",
         {"by-id/usb-QEMU_QEMU_HARDDISK_LABUSB0005-0:0",
          "by-path/pci-0000:00:04.0-usb-0:1:1.0-scsi-0:0:0:0"}},
        {"vda",
         {"by-id/virtio-LABVBLK0006", "by-path/pci-0000:00:07.0",
          "by-path/virtio-pci-0000:00:07.0"}},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        // Whole vectors are compared, so the order of the names is fixed along with their text.
        EXPECT_EQ(stableNamesOf(sys.block(), name), expected);
        for (const std::string& stableName : expected) {
            // The way back: each name must lead to this one disk and to no other of the tree.
            EXPECT_EQ(disksWithStableName(sys.block(), stableName), std::vector<std::string>{name});
        }
    }
    // The model as INQUIRY cuts it, LAB SAT, must not serve as a second name for sda.
    EXPECT_TRUE(disksWithStableName(sys.block(), "by-id/ata-KEHRWERK_LAB_SAT_LABSATA0001").empty());
}

TEST(DiskBus, NamesTheBusOfEachDisk) {
    FakeSysfs sys;
    addLabDisks(sys);
    sys.addDisk("loop3", "virtual/block/loop3", 1);
    // sr0 was not added to the tree, so the last row shows that an unknown disk gives an empty bus
    // name.
    const std::pair<const char*, const char*> cases[] = {
        {"sda", "ata"}, {"sdb", "ata"},    {"nvme0n1", "nvme"}, {"sdc", "scsi"},
        {"sdd", "usb"}, {"vda", "virtio"}, {"loop3", "loop"},   {"sr0", ""},
    };
    for (const auto& [name, bus] : cases) {
        EXPECT_EQ(diskBusOf(sys.block(), name), bus) << name;
    }
}

TEST(DisksWithSerial, FindsEveryDiskOfTheSerialOnEveryBus) {
    FakeSysfs sys;
    addLabDisks(sys);
    for (const auto& [serial, disk] :
         std::vector<std::pair<std::string, std::string>>{{"LABSATA0001", "sda"},
                                                          {"LABNVME0003", "nvme0n1"},
                                                          {"LABSCSI0004", "sdc"},
                                                          {"LABUSB0005", "sdd"},
                                                          {"LABVBLK0006", "vda"}}) {
        EXPECT_EQ(disksWithSerial(sys.block(), serial), std::vector<std::string>{disk});
    }
    // Two disks that tell the same serial are both found; a serial is
    // matched whole, and an empty one names no disk.
    sys.addDisk("vdb", "pci0000:00/0000:00:08.0/virtio3/block/vdb");
    sys.put("block/vdb/serial", "LABVBLK0006\n");
    // This disk has no serial file yet during the next two searches, and must neither match nor
    // disturb them.
    sys.addDisk("vdc", "pci0000:00/0000:00:09.0/virtio4/block/vdc");
    EXPECT_EQ(disksWithSerial(sys.block(), "LABVBLK0006"),
              (std::vector<std::string>{"vda", "vdb"}));
    EXPECT_TRUE(disksWithSerial(sys.block(), "LABVBLK").empty());
    // Longer than the 20 characters that the screen shows: matched whole.
    sys.put("block/vdc/serial", "KEHRWERK-STICK-0123456789AB\n");
    EXPECT_EQ(disksWithSerial(sys.block(), "KEHRWERK-STICK-0123456789AB"),
              std::vector<std::string>{"vdc"});
    // These are the first 20 characters of the serial just found, so a match on the shortened form
    // would show here.
    EXPECT_TRUE(disksWithSerial(sys.block(), "KEHRWERK-STICK-01234").empty());
    EXPECT_TRUE(disksWithSerial(sys.block(), "").empty());
}

TEST(StableNames, TellsTheNamesUnderDevDisk) {
    std::string name;
    EXPECT_TRUE(isStableName("/dev/disk/by-id/ata-X_Y", name));
    EXPECT_EQ(name, "by-id/ata-X_Y");
    EXPECT_TRUE(isStableName("/dev/disk/by-path/pci-0000:00:05.0-ata-1", name));
    EXPECT_EQ(name, "by-path/pci-0000:00:05.0-ata-1");
    // In turn: no name after the folder, a folder other than by-id and by-path, a plain device, a
    // further slash within the name, and a path that does not start at /dev/disk/.
    for (const char* other : {"/dev/disk/by-id/", "/dev/disk/by-uuid/1234", "/dev/sda",
                              "/dev/disk/by-id/a/b", "disk/by-id/ata-X"}) {
        EXPECT_FALSE(isStableName(other, name)) << other;
    }
}

}  // namespace
