// The plainest reader that compares what it reads: what any verify sweep
// could reach on a device at this moment. It reads DISK whole once in
// requests of 1 MiB, DEPTH of them in flight (8 by default) through
// io_uring, into memory on huge pages, and compares each MiB with the
// device's first MiB as it lands.
//
//   kehrwerk_compare_reader DISK [DEPTH]
//
// Prints MiB/s (2^20 bytes a second). memcmp stops at the first difference,
// so only on a device that holds one pattern throughout (as a sweep of
// zeros leaves it) is every byte compared; the line then ends there, and
// otherwise it says how many MiB differed. Run between the runs of two
// builds, it tells whether both met the device in the same state.

#include <fcntl.h>
#include <liburing.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_clocks.h"
#include "platform/linux/huge_page_memory.h"

namespace {

constexpr std::size_t requestBytes = std::size_t{1} << 20;
constexpr int deepest = 64;

struct Reading {
    double seconds = 0;
    int64_t differing = 0;
    bool failed = false;
};

Reading readAndCompare(int fd, int64_t bytes, int depth, uint8_t* buffers,
                       const uint8_t* reference) {
    Reading reading;
    io_uring ring{};
    if (io_uring_queue_init(static_cast<unsigned>(depth), &ring, 0) != 0) {
        reading.failed = true;
        return reading;
    }
    int64_t next = 0;
    int inFlight = 0;
    const auto start = [&](int slot) {
        io_uring_sqe* entry = io_uring_get_sqe(&ring);
        io_uring_prep_read(entry, fd, buffers + static_cast<std::size_t>(slot) * requestBytes,
                           requestBytes, static_cast<uint64_t>(next));
        io_uring_sqe_set_data64(entry, static_cast<uint64_t>(slot));
        next += static_cast<int64_t>(requestBytes);
        ++inFlight;
    };
    const double begin = wallSeconds();
    for (int slot = 0; slot < depth && next < bytes; ++slot) {
        start(slot);
    }
    io_uring_submit(&ring);
    while (inFlight > 0) {
        io_uring_cqe* completion = nullptr;
        if (io_uring_wait_cqe(&ring, &completion) != 0) {
            reading.failed = true;
            break;
        }
        const auto slot = static_cast<int>(io_uring_cqe_get_data64(completion));
        reading.failed = completion->res != static_cast<int>(requestBytes);
        io_uring_cqe_seen(&ring, completion);
        --inFlight;
        if (reading.failed) {
            break;
        }
        if (std::memcmp(buffers + static_cast<std::size_t>(slot) * requestBytes, reference,
                        requestBytes) != 0) {
            ++reading.differing;
        }
        if (next < bytes) {
            start(slot);
            io_uring_submit(&ring);
        }
    }
    reading.seconds = wallSeconds() - begin;
    io_uring_queue_exit(&ring);
    return reading;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s DISK [DEPTH]\n", argv[0]);
        return 2;
    }
    const int depth = argc == 3 ? std::atoi(argv[2]) : 8;
    if (depth < 1 || depth > deepest) {
        std::fprintf(stderr, "%s: DEPTH is 1 to %d\n", argv[0], deepest);
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_DIRECT | O_CLOEXEC);
    const off_t end = fd < 0 ? -1 : lseek(fd, 0, SEEK_END);
    // Whole MiB only; the rest of a device is left unread.
    const int64_t bytes = end / static_cast<off_t>(requestBytes) * requestBytes;
    HugePageMemory memory((static_cast<std::size_t>(depth) + 1) * requestBytes);
    if (bytes <= 0 || memory.data() == nullptr) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    uint8_t* const reference = memory.data() + static_cast<std::size_t>(depth) * requestBytes;
    if (pread(fd, reference, requestBytes, 0) != static_cast<ssize_t>(requestBytes)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const Reading reading = readAndCompare(fd, bytes, depth, memory.data(), reference);
    close(fd);
    if (reading.failed) {
        std::fprintf(stderr, "%s: a read of %s failed\n", argv[0], argv[1]);
        return 1;
    }
    std::printf("%.1f", static_cast<double>(bytes) / mebibyte / reading.seconds);
    if (reading.differing > 0) {
        std::printf(" (%lld MiB differed, not compared to their end)",
                    static_cast<long long>(reading.differing));
    }
    std::printf("\n");
    return 0;
}
