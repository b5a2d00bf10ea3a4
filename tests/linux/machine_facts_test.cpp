/*
 * Lays out a small imitation of the sys and proc trees under a temporary root and checks the
 * strings machineFacts reads from it, then checks the text utcTimestamp makes of a time.
 */
#include "platform/linux/machine_facts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(MachineFacts, TrimsWhatTheFirmwareAndTheKernelTell) {
    const fs::path root = fs::path(testing::TempDir()) / "machine-facts";
    fs::remove_all(root);
    writeFile(root / "sys/class/dmi/id/sys_vendor", "  LENOVO\n");
    writeFile(root / "sys/class/dmi/id/product_name", "20HRCTO1WW\n");
    // 300 letters and a newline go in and 128 letters come out: an overlong value is cut, not
    // refused.
    writeFile(root / "sys/class/dmi/id/product_serial", std::string(300, 'S') + "\n");
    writeFile(root / "proc/sys/kernel/random/boot_id", "0d9b1c1e-5f8a-4c1e-9a55-3f1f2e7a9b10\n");
    const MachineFacts facts = machineFacts(root);
    EXPECT_EQ(facts.vendor, "LENOVO");
    EXPECT_EQ(facts.product, "20HRCTO1WW");
    EXPECT_EQ(facts.serial, std::string(128, 'S'));
    EXPECT_EQ(facts.bootId, "0d9b1c1e-5f8a-4c1e-9a55-3f1f2e7a9b10");

    // A machine without DMI (a virtual one, a board without it), or whose
    // serial only root may read.
    fs::remove_all(root / "sys");
    const MachineFacts bare = machineFacts(root);
    EXPECT_EQ(bare.vendor, "");
    EXPECT_EQ(bare.serial, "");
    fs::remove_all(root);
}

TEST(UtcTimestamp, IsIso8601InUtc) {
    EXPECT_EQ(utcTimestamp({0, 0}), "1970-01-01T00:00:00Z");
    // The nanoseconds are dropped, not rounded: one short of a full second still gives :05, not
    // :06.
    EXPECT_EQ(utcTimestamp({1767458885, 999999999}), "2026-01-03T16:48:05Z");
}

}  // namespace
