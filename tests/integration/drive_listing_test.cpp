// The identity of a block device as the program lists it: what sysfs and
// the drive's recorded answers say, through the scan of function 25h on the
// sim.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "flow/main_flow.h"
#include "flow/program.h"
#include "linux/disks/disk_test_files.h"
#include "linux/disks/identity/recorded_drive.h"
#include "platform/linux/disks/identity/drive_report.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"

namespace {

// A sysfs tree of block devices, each on its bus or class.
class FakeSysfs {
  public:
    void put(const std::string& name, const std::string& text) const {
        const std::filesystem::path path = folder_.file(name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // The device beneath `disk` belongs to `subsystem` ("bus/scsi", "class/nvme").
    void onSubsystem(const std::string& disk, const std::string& subsystem) const {
        std::filesystem::create_directories(folder_.file(subsystem));
        std::filesystem::create_directories(folder_.file(disk + "/device"));
        std::filesystem::create_directory_symlink("../../" + subsystem,
                                                  folder_.file(disk + "/device/subsystem"));
    }
    std::string folder(const std::string& disk) const { return folder_.file(disk); }

  private:
    ScratchFolder folder_;
};

// The identity as the program lists it: the scan's texts of function 25h.
DiskRecord listed(const DriveReport& report, int64_t sectors) {
    SimPlatform sim;
    Program program(sim);
    SimDiskConfig config;
    config.sectorCount = sectors;
    config.identity = report.identity;
    config.hidden = report.hidden;
    SimDisk disk(config);
    sim.addDisk(disk);
    EXPECT_TRUE(startUp(program));
    findDisks(program);
    EXPECT_EQ(program.diskTable.diskCount, 1);
    return program.diskTable.records[0];
}

std::string text(const auto& t) {
    return std::string(t.bytes, t.length);
}

TEST(BlockDeviceReport, ASataDiskIsListedAsItsIdentifyDataSays) {
    FakeSysfs sys;
    sys.onSubsystem("sda", "bus/scsi");
    // The SCSI layer's product field holds 16 characters, its revision 4.
    sys.put("sda/device/model", "Samsung SSD 860 \n");
    sys.put("sda/device/rev", "4B6Q\n");
    const SataIdentity hpaDisk = with(samsung, [](SataIdentity& d) { d.userSectors = 976760000; });
    RecordedDrive drive;
    drive.answers = {{identifyCommand, pageAnswer(identifyPage(hpaDisk))},
                     {nativeMaxExtCommand, registersAnswer(descriptorSense(976773167, 0x40))},
                     {overlayCommand, pageAnswer(overlayPage(976773167))}};

    const DriveReport report = blockDeviceReport(sys.folder("sda"), drive, 976760000, 512);
    EXPECT_EQ(report.identity.driveData.size(), ataPageBytes);
    EXPECT_EQ(report.hidden.byHpa, 13168);
    const DiskRecord disk = listed(report, 976760000);
    EXPECT_EQ(text(disk.modelText), "Samsung SSD 860 EVO 500GB               ");
    EXPECT_EQ(text(disk.serialText), "S3Z2NB0K123456A     ");
    EXPECT_EQ(text(disk.firmwareText), "RVT04B6Q");
    EXPECT_EQ(disk.hidden.byHpa, 13168);

    // The kernel's disk is not the drive's user area (a bridge of 4096-byte
    // sectors, or a size changed since): the count cannot be told.
    RecordedDrive again;
    again.answers = drive.answers;
    const DriveReport bridged = blockDeviceReport(sys.folder("sda"), again, 122095000, 4096);
    EXPECT_EQ(bridged.identity.driveData.size(), ataPageBytes);
    EXPECT_EQ(bridged.hidden.total(), 0);
}

TEST(BlockDeviceReport, ADiskThatRefusesThePassThroughKeepsItsSysfsIdentity) {
    FakeSysfs sys;
    sys.onSubsystem("sdb", "bus/scsi");
    sys.put("sdb/device/model", "ST600MM0006     \n");
    sys.put("sdb/device/rev", "B001\n");
    sys.put("sdb/device/vpd_pg80", std::string("\x00\x80\x00\x08S0M1ABCD", 12));
    RecordedDrive sas;  // every ATA command: ILLEGAL REQUEST
    const DriveReport report = blockDeviceReport(sys.folder("sdb"), sas, 1172123568, 512);
    EXPECT_EQ(report.identity.model, "ST600MM0006");
    EXPECT_EQ(report.identity.serial, "S0M1ABCD");
    EXPECT_EQ(report.identity.firmware, "B001");
    EXPECT_TRUE(report.identity.driveData.empty());
    EXPECT_EQ(report.hidden.total(), 0);
    EXPECT_EQ(sas.commandsSent(), std::vector<uint8_t>{identifyCommand});
    const DiskRecord disk = listed(report, 1172123568);
    EXPECT_EQ(text(disk.modelText), "ST600MM0006" + std::string(29, ' '));
}

TEST(BlockDeviceReport, DisksOffTheScsiBusAreNotAskedAndNvmeTextsStayWhole) {
    FakeSysfs sys;
    sys.onSubsystem("nvme0n1", "class/nvme");
    // The controller's identify texts, as the kernel shows them: padding
    // at the end dropped, the drive's leading blanks kept.
    const std::string model = "WDC WDS100T2B0C-00PXH0 with a long name.";
    sys.put("nvme0n1/device/model", model + "\n");
    sys.put("nvme0n1/device/serial", "    21021G8012345678\n");
    sys.put("nvme0n1/device/firmware_rev", "211070WD\n");
    sys.onSubsystem("vda", "bus/virtio");
    sys.put("vda/serial", "10485966630812329061\n");
    std::filesystem::create_directories(sys.folder("loop3"));

    RecordedDrive drive;
    drive.answers = {{identifyCommand, pageAnswer(identifyPage(samsung))}};
    const DriveReport nvme = blockDeviceReport(sys.folder("nvme0n1"), drive, 1953525168, 512);
    EXPECT_EQ(nvme.identity.model, model);
    EXPECT_EQ(nvme.identity.serial, "    21021G8012345678");
    EXPECT_EQ(nvme.identity.firmware, "211070WD");
    const DiskRecord disk = listed(nvme, 1953525168);
    EXPECT_EQ(text(disk.modelText), model);
    EXPECT_EQ(text(disk.serialText), "    21021G8012345678");
    EXPECT_EQ(text(disk.firmwareText), "211070WD");

    EXPECT_EQ(blockDeviceReport(sys.folder("vda"), drive, 2048, 512).identity.serial,
              "10485966630812329061");
    EXPECT_EQ(blockDeviceReport(sys.folder("loop3"), drive, 2048, 512).identity.model, "loop3");
    EXPECT_TRUE(drive.sent.empty());
}

}  // namespace
