// The largest requests of a device as its queue tells them, and the runs'
// requests kept within them.
#include "platform/linux/disks/transfer/request_limits.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "linux/disks/disk_test_files.h"
#include "platform/linux/disks/transfer/direct_file.h"
#include "platform/linux/disks/transfer/run_transfer.h"

namespace {

TEST(RequestLimits, ComeFromTheQueueAndFallBackWhereItTellsNone) {
    ScratchFolder folder;
    ScratchFolder::writeBytes(folder.file("max_sectors_kb"), {'5', '1', '2', '\n'});
    ScratchFolder::writeBytes(folder.file("max_segments"), {'3', '3', '\n'});
    const std::string queue = folder.file("");
    const RequestLimits told = requestLimitsIn(queue, fileRequestLimits);
    EXPECT_EQ(told.bytes, std::size_t{512} << 10);
    EXPECT_EQ(told.segments, 33);
    const RequestLimits none = requestLimitsIn(folder.file("none"), {4096, 7});
    EXPECT_EQ(none.bytes, 4096u);
    EXPECT_EQ(none.segments, 7);
    // An image file is no block device: its own limits.
    const int fd = open(folder.image("file.img", 4096).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(requestLimitsOf(fd).bytes, fileRequestLimits.bytes);
    EXPECT_EQ(requestLimitsOf(fd).segments, fileRequestLimits.segments);
    close(fd);
}

TEST(RequestLimits, KeepAWriteRequestToTheDevicesBytesAndSegmentsAndAReadToItsBytes) {
    ScratchFolder folder;
    DirectFile file(open(folder.image("file.img", 4096).c_str(), O_RDWR | O_CLOEXEC), 512);
    struct Case {
        RequestLimits limits;
        int blocks;
        int writeBlocks;  // of 16 KiB each
        std::size_t readBytes;
    };
    const std::size_t kib = 1024;
    const Case cases[] = {
        // By the bytes, by the segments.
        {{1280 * kib, 128}, 300, 80, 1280 * kib},
        {{4096 * kib, 33}, 300, 33, 4096 * kib},
        // Smaller than a block: one block a request, but never more
        // requests than a batch holds; reads of whole 4 KiB sectors.
        {{4 * kib, 1}, 10, 1, 76 * kib},
        {{4 * kib, 1}, 300, 5, 76 * kib},
    };
    for (const Case& c : cases) {
        const RunTransfer runs(file, 8, true, c.limits);
        EXPECT_EQ(runs.writeRequestBlocks(16 * kib, c.blocks), c.writeBlocks)
            << c.limits.bytes << " " << c.limits.segments;
        EXPECT_EQ(runs.readRequestBytes(), c.readBytes) << c.limits.bytes;
    }
}

}  // namespace
