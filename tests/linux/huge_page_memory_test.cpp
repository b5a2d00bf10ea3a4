// Memory on huge pages: as the kernel reports the mapping in /proc/self/smaps.
#include "platform/linux/huge_page_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/linux/linux_platform.h"

namespace {

// Whether the kernel hands out transparent huge pages to memory that asks.
bool hugePagesOffered() {
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(enabled, modes);
    return modes.find("[always]") != std::string::npos ||
           modes.find("[madvise]") != std::string::npos;
}

// The KiB of huge pages in the mapping that holds `address`; -1 when no
// mapping holds it.
int64_t hugePageKib(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inMapping = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (fields >> std::hex >> start >> dash >> end && dash == '-') {
            inMapping = start <= at && at < end;
            continue;
        }
        if (inMapping && line.rfind("AnonHugePages:", 0) == 0) {
            std::istringstream value(line.substr(line.find(':') + 1));
            int64_t kib = 0;
            value >> kib;
            return kib;
        }
    }
    return -1;
}

constexpr int64_t hugePageKibs = HugePageMemory::hugePageBytes / 1024;

TEST(HugePageMemory, IsZeroedAlignedWholeHugePagesAndOnThemOnceTouched) {
    for (const std::size_t asked : {std::size_t{1}, std::size_t{6} << 20}) {
        SCOPED_TRACE(asked);
        HugePageMemory memory(asked);
        ASSERT_NE(memory.data(), nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory.data()) % HugePageMemory::hugePageBytes,
                  0u);
        EXPECT_EQ(memory.bytes() % HugePageMemory::hugePageBytes, 0u);
        EXPECT_GE(memory.bytes(), asked);
        EXPECT_EQ(std::count(memory.data(), memory.data() + memory.bytes(), 0),
                  static_cast<std::ptrdiff_t>(memory.bytes()));
        std::fill(memory.data(), memory.data() + memory.bytes(), uint8_t{0xA5});
        if (hugePagesOffered()) {
            EXPECT_GE(hugePageKib(memory.data()), static_cast<int64_t>(memory.bytes() / 1024));
        }
    }
}

TEST(HugePageMemory, HoldsTheConventionalMemoryOfALinuxMachine) {
    if (!hugePagesOffered()) {
        GTEST_SKIP() << "this kernel gives no transparent huge pages";
    }
    LinuxPlatform machine;
    // The first block of the free area, where the pattern buffers begin.
    const FarAddress firstBlock = machine.allocateConventional(16384);
    ASSERT_FALSE(firstBlock.isNull());
    EXPECT_GE(hugePageKib(machine.memory().at(firstBlock)), hugePageKibs);
}

}  // namespace
