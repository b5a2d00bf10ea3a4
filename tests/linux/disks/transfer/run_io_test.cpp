// Batches of vectored requests on a file, through io_uring and in turn.
#include "platform/linux/disks/transfer/run_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "linux/disks/disk_test_files.h"

namespace {

constexpr std::size_t pieceBytes = 4096;

class RunIoTest : public ::testing::TestWithParam<bool> {
  protected:
    RunIo io{GetParam()};
    ScratchFolder folder;
};

TEST_P(RunIoTest, TwoBatchesInFlightMoveEveryVectorToItsPlace) {
    const std::string path = folder.image("file.img", 8 * pieceBytes);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Two requests of two pieces each, the pieces taken out of order.
    std::vector<uint8_t> pieces(4 * pieceBytes);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        pieces[i] = static_cast<uint8_t>(0xA0 + i / pieceBytes);
    }
    const iovec writeVectors[] = {{&pieces[3 * pieceBytes], pieceBytes},
                                  {&pieces[0], pieceBytes},
                                  {&pieces[2 * pieceBytes], pieceBytes},
                                  {&pieces[pieceBytes], pieceBytes}};
    const RunIo::Request writes[] = {{0, &writeVectors[0], 2, 2 * pieceBytes},
                                     {6 * pieceBytes, &writeVectors[2], 2, 2 * pieceBytes}};
    io.start(0, fd, true, writes, 2);
    EXPECT_EQ(io.finish(0), 0);
    EXPECT_FALSE(io.running(0));

    std::vector<uint8_t> first(2 * pieceBytes);
    std::vector<uint8_t> second(6 * pieceBytes);
    const iovec readVectors[] = {{first.data(), first.size()}, {second.data(), second.size()}};
    const RunIo::Request firstRead = {0, &readVectors[0], 1, first.size()};
    const RunIo::Request secondRead = {2 * pieceBytes, &readVectors[1], 1, second.size()};
    io.start(0, fd, false, &firstRead, 1);
    io.start(1, fd, false, &secondRead, 1);
    EXPECT_TRUE(io.running(1));
    EXPECT_EQ(io.finish(1), 0);
    EXPECT_EQ(io.finish(0), 0);
    close(fd);

    EXPECT_EQ(first[0], 0xA3);
    EXPECT_EQ(first[pieceBytes], 0xA0);
    // Untouched pieces keep the image's bytes: sector number + 1.
    EXPECT_EQ(second[0], static_cast<uint8_t>(2 * pieceBytes / 512 + 1));
    EXPECT_EQ(second[4 * pieceBytes], 0xA2);
    EXPECT_EQ(second[5 * pieceBytes], 0xA1);
}

TEST_P(RunIoTest, AFailedOrShortRequestFailsItsBatch) {
    const std::string path = folder.image("file.img", 2 * pieceBytes);
    std::vector<uint8_t> data(2 * pieceBytes);
    const iovec vector = {data.data(), data.size()};
    struct Case {
        int flags;
        int64_t offset;
        int error;
    };
    // Reading a descriptor open only for writing; reading past the end.
    for (const Case& c : {Case{O_WRONLY, 0, EBADF}, Case{O_RDONLY, pieceBytes, EIO}}) {
        const int fd = open(path.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const RunIo::Request request = {c.offset, &vector, 1, data.size()};
        io.start(1, fd, false, &request, 1);
        EXPECT_EQ(io.finish(1), c.error) << c.offset;
        EXPECT_EQ(io.finish(1), 0) << "a finished batch is not reported twice";
        close(fd);
    }
}

TEST_P(RunIoTest, DoneTellsWithoutWaitingAndTheDescriptorWhenToAskAgain) {
    const std::string path = folder.image("file.img", 64 * pieceBytes);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> data(64 * pieceBytes);
    const iovec vector = {data.data(), data.size()};
    const RunIo::Request request = {0, &vector, 1, data.size()};
    io.start(2, fd, false, &request, 1);
    if (!GetParam()) {
        // In turn, the batch is over as it starts.
        EXPECT_EQ(io.completions(), -1);
        EXPECT_TRUE(io.done(2));
    }
    while (!io.done(2)) {
        pollfd readable = {io.completions(), POLLIN, 0};
        ASSERT_EQ(poll(&readable, 1, 10000), 1) << "no word of a completion";
    }
    EXPECT_TRUE(io.running(2));
    EXPECT_EQ(io.finish(2), 0);
    EXPECT_TRUE(io.done(2));
    close(fd);
    EXPECT_EQ(data[63 * pieceBytes], static_cast<uint8_t>(63 * pieceBytes / 512 + 1));
}

// With the file and a stretch of memory registered, requests on that file
// whose one vector lies in the stretch go as fixed buffers, the others as
// before; each lands where it would without, and after unregistering too.
TEST_P(RunIoTest, RegisteredFileAndMemoryMoveTheSameBytes) {
    const std::string path = folder.image("file.img", 8 * pieceBytes);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> stretch(4 * pieceBytes, 0xEE);
    std::vector<uint8_t> outside(pieceBytes, 0xDD);
    EXPECT_EQ(io.registerFile(fd), GetParam());
    EXPECT_EQ(io.registerMemory(stretch.data(), stretch.size()), GetParam());
    EXPECT_EQ(io.fileRegistered(), GetParam());
    EXPECT_EQ(io.memoryRegistered(), GetParam());
    // A fixed write from the stretch's end, a vectored one from outside it.
    const iovec writeVectors[] = {{&stretch[3 * pieceBytes], pieceBytes},
                                  {outside.data(), pieceBytes}};
    const RunIo::Request writes[] = {{pieceBytes, &writeVectors[0], 1, pieceBytes},
                                     {5 * pieceBytes, &writeVectors[1], 1, pieceBytes}};
    io.start(0, fd, true, writes, 2);
    EXPECT_EQ(io.finish(0), 0);
    // A fixed read into the stretch, one that reaches past it.
    std::vector<uint8_t> across(2 * pieceBytes);
    const iovec readVectors[] = {{stretch.data(), 2 * pieceBytes}, {across.data(), across.size()}};
    const RunIo::Request reads[] = {{0, &readVectors[0], 1, 2 * pieceBytes},
                                    {4 * pieceBytes, &readVectors[1], 1, across.size()}};
    io.start(1, fd, false, reads, 2);
    EXPECT_EQ(io.finish(1), 0);
    EXPECT_EQ(stretch[0], 1);
    EXPECT_EQ(stretch[pieceBytes], 0xEE);
    EXPECT_EQ(across[0], static_cast<uint8_t>(4 * pieceBytes / 512 + 1));
    EXPECT_EQ(across[pieceBytes], 0xDD);
    io.unregister();
    EXPECT_FALSE(io.fileRegistered());
    EXPECT_FALSE(io.memoryRegistered());
    io.start(2, fd, false, &reads[1], 1);
    EXPECT_EQ(io.finish(2), 0);
    EXPECT_EQ(across[pieceBytes], 0xDD);
    close(fd);
}

std::string modeName(const ::testing::TestParamInfo<bool>& param) {
    return param.param ? "IoUring" : "InTurn";
}

INSTANTIATE_TEST_SUITE_P(Modes, RunIoTest, ::testing::Bool(), modeName);

}  // namespace
