/*
 * Exercises the simulated disk directly through sector writes and reads, then checks its contents,
 * status codes and access log. Each test builds its own disk, so no state passes between them.
 * Within a test order matters, as later checks rely on what earlier writes left behind.
 */
#include "platform/sim/sim_disk.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SimDisk, AHugeDiskCostsOnlyWhatIsWritten) {
    SimDiskConfig config;
    config.sectorCount = int64_t{1} << 40;
    config.fillByte = 0xE5;
    SimDisk disk(config);
    EXPECT_EQ(disk.storedBytes(), 0u);
    EXPECT_TRUE(disk.holdsOnly(0xE5));

    // The last sector is 2^40 - 1, so its byte offset is near 2^49, far beyond 32 bits.
    const int64_t last = disk.sectorCount() - 1;
    const std::vector<uint8_t> data(512, 0x42);
    ASSERT_EQ(disk.writeSectors(last, 1, data.data()), bios_status::ok);
    EXPECT_LE(disk.storedBytes(), 16384u);
    EXPECT_EQ(disk.sector(last), data);
    EXPECT_EQ(disk.sector(last - 1), std::vector<uint8_t>(512, 0xE5));
    EXPECT_FALSE(disk.holdsOnly(0xE5));
    // The third argument is a sector count, not an end: sectors 0 to last - 1.
    EXPECT_TRUE(disk.holdsOnly(0xE5, 0, last));
    EXPECT_TRUE(disk.holdsOnly(0x42, last, 1));
}

TEST(SimDisk, TransfersSpanChunksAndOddSectorSizes) {
    SimDisk disk(100, 4000);  // four sectors to a chunk
    std::vector<uint8_t> written(7 * 4000);
    for (std::size_t i = 0; i < written.size(); ++i) {
        written[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    // Sectors 2 to 8 start inside the first chunk (0-3), fill the second (4-7) and end inside the
    // third (8-11).
    ASSERT_EQ(disk.writeSectors(2, 7, written.data()), bios_status::ok);
    std::vector<uint8_t> read(7 * 4000);
    ASSERT_EQ(disk.readSectors(2, 7, read.data()), bios_status::ok);
    EXPECT_EQ(read, written);
    EXPECT_EQ(disk.sectors(2, 7), written);
    EXPECT_TRUE(disk.holdsOnly(0, 0, 2));
    EXPECT_TRUE(disk.holdsOnly(0, 9, 91));

    std::vector<uint8_t> beyond(2 * 4000);
    // Sector 99 exists, but a count of 2 runs one past the end.
    EXPECT_EQ(disk.readSectors(99, 2, beyond.data()), bios_status::sectorNotFound);
    EXPECT_EQ(disk.writeSectors(-1, 1, beyond.data()), bios_status::sectorNotFound);
}

TEST(SimDisk, RecordsEveryTransferWithHashesOfItsBytesAndTheirComplement) {
    SimDisk disk(64);
    std::vector<uint8_t> random(2 * 512);
    for (std::size_t i = 0; i < random.size(); ++i) {
        random[i] = static_cast<uint8_t>(i * 131 + 17);
    }
    std::vector<uint8_t> complement(random);
    for (uint8_t& b : complement) {
        // `~` promotes to int, hence the cast back: 0x11 becomes 0xEE.
        b = static_cast<uint8_t>(~b);
    }
    disk.writeSectors(10, 2, random.data());
    disk.writeSectors(10, 2, complement.data());
    std::vector<uint8_t> read(512);
    disk.readSectors(11, 1, read.data());

    const auto& accesses = disk.accesses();
    // Stops the test here on a wrong count, before the indexing below.
    ASSERT_EQ(accesses.size(), 3u);
    EXPECT_EQ(accesses[0].kind, SimDiskAccess::Kind::write);
    EXPECT_EQ(accesses[0].first, 10);
    EXPECT_EQ(accesses[0].count, 2);
    EXPECT_EQ(accesses[0].hash, SimDisk::hashOf(random));
    EXPECT_EQ(accesses[1].hash, accesses[0].complementHash);
    EXPECT_NE(accesses[1].hash, accesses[0].hash);
    EXPECT_EQ(accesses[2].kind, SimDiskAccess::Kind::read);
    // Sector 11 is the second one written, so its data starts at byte 512 of the later, complement
    // write.
    EXPECT_EQ(accesses[2].hash,
              SimDisk::hashOf(std::vector<uint8_t>(complement.begin() + 512, complement.end())));
    disk.clearAccesses();
    EXPECT_TRUE(disk.accesses().empty());
}

}  // namespace
