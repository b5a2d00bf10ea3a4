// faulty_fuse MOUNTPOINT DISK [--dead] [--slow=MS]: a FUSE file system of
// the end-to-end tests that serves one image file whose chosen sectors fail
// in the kernel, as those of a failing disk do, rather than in the
// program's own fault layer.
//
// DISK is written as the program's DISK argument: the path of the backing
// file, then fail-write=A-B and fail-read=A-B (repeatable) and sector=N.
// The mount holds that file under its own name; a read or write that
// touches a failing sector fails whole with EIO and does not reach the
// backing file. With --dead every read and write fails, as on a disk that
// has died; flushes still succeed, as nothing was written. With --slow=MS
// every read and write waits MS milliseconds first, as on a slow disk, so
// that a run over it lasts long enough to be met during it.
//
// Every open is direct I/O: each transfer reaches this program as it was
// made, so the error of a write comes back to that write and not to a later
// flush. Runs in the foreground until it is unmounted (fusermount3 -u),
// and tells each new largest transfer it served on standard output.
#define FUSE_USE_VERSION 35
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/disks/disk_argument.h"

namespace {

struct Image {
    int fd = -1;
    // "/" and the file's name.
    std::string path;
    DiskRequest disk;
    bool dead = false;
    std::chrono::milliseconds delay{0};
    std::size_t largestTransfer = 0;

    // Each new largest transfer is told on standard output, so that a test
    // sees whether transfers of several blocks reached the file system.
    void note(std::size_t bytes) {
        std::this_thread::sleep_for(delay);
        if (bytes > largestTransfer) {
            largestTransfer = bytes;
            std::printf("largest transfer: %zu bytes\n", bytes);
            std::fflush(stdout);
        }
    }

    bool fails(const std::vector<SectorRange>& ranges, off_t offset, std::size_t bytes) const {
        if (dead) {
            return true;
        }
        const int64_t first = offset / disk.sectorSize;
        const auto count =
            static_cast<int64_t>((offset + static_cast<off_t>(bytes) + disk.sectorSize - 1) /
                                 disk.sectorSize) -
            first;
        return std::any_of(ranges.begin(), ranges.end(),
                           [&](const SectorRange& range) { return range.overlaps(first, count); });
    }
};

Image& image() {
    return *static_cast<Image*>(fuse_get_context()->private_data);
}

void* initialise(fuse_conn_info* /*connection*/, fuse_config* config) {
    config->direct_io = 1;
    config->kernel_cache = 0;
    config->attr_timeout = 0;
    config->entry_timeout = 0;
    return fuse_get_context()->private_data;
}

int getAttributes(const char* path, struct stat* status, fuse_file_info* /*file*/) {
    const Image& served = image();
    std::memset(status, 0, sizeof *status);
    if (std::strcmp(path, "/") == 0) {
        status->st_mode = S_IFDIR | 0755;
        status->st_nlink = 2;
        return 0;
    }
    if (path != served.path) {
        return -ENOENT;
    }
    struct stat backing {};
    if (fstat(served.fd, &backing) != 0) {
        return -errno;
    }
    status->st_mode = S_IFREG | 0600;
    status->st_nlink = 1;
    status->st_size = backing.st_size;
    status->st_blocks = backing.st_blocks;
    status->st_blksize = served.disk.sectorSize;
    status->st_mtim = backing.st_mtim;
    status->st_ctim = backing.st_ctim;
    return 0;
}

int readDirectory(const char* path, void* entries, fuse_fill_dir_t fill, off_t /*offset*/,
                  fuse_file_info* /*file*/, fuse_readdir_flags /*flags*/) {
    if (std::strcmp(path, "/") != 0) {
        return -ENOENT;
    }
    const fuse_fill_dir_flags none{};
    fill(entries, ".", nullptr, 0, none);
    fill(entries, "..", nullptr, 0, none);
    fill(entries, image().path.c_str() + 1, nullptr, 0, none);
    return 0;
}

int openImage(const char* path, fuse_file_info* file) {
    if (path != image().path) {
        return -ENOENT;
    }
    file->direct_io = 1;
    file->keep_cache = 0;
    return 0;
}

int readImage(const char* /*path*/, char* buffer, std::size_t bytes, off_t offset,
              fuse_file_info* /*file*/) {
    Image& served = image();
    served.note(bytes);
    if (served.fails(served.disk.faults.failRead, offset, bytes)) {
        return -EIO;
    }
    const ssize_t result = pread(served.fd, buffer, bytes, offset);
    return result < 0 ? -errno : static_cast<int>(result);
}

int writeImage(const char* /*path*/, const char* buffer, std::size_t bytes, off_t offset,
               fuse_file_info* /*file*/) {
    Image& served = image();
    served.note(bytes);
    if (served.fails(served.disk.faults.failWrite, offset, bytes)) {
        return -EIO;
    }
    const ssize_t result = pwrite(served.fd, buffer, bytes, offset);
    return result < 0 ? -errno : static_cast<int>(result);
}

int syncImage(const char* /*path*/, int /*dataOnly*/, fuse_file_info* /*file*/) {
    return fdatasync(image().fd) == 0 ? 0 : -errno;
}

int usage(const char* problem) {
    std::fprintf(stderr,
                 "faulty_fuse: %s\n"
                 "usage: faulty_fuse MOUNTPOINT PATH[,fail-write=A-B][,fail-read=A-B][,sector=N]"
                 " [--dead] [--slow=MS]\n",
                 problem);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return usage("wrong arguments");
    }
    bool dead = false;
    long delay = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--dead") {
            dead = true;
            continue;
        }
        if (option.rfind("--slow=", 0) == 0) {
            char* end = nullptr;
            delay = std::strtol(option.c_str() + 7, &end, 10);
            if (delay > 0 && *end == '\0') {
                continue;
            }
        }
        return usage("wrong arguments");
    }
    std::string error;
    const std::optional<DiskRequest> disk = parseDiskArgument(argv[2], error);
    if (!disk) {
        return usage(error.c_str());
    }
    if (!disk->faults.corrupt.empty() || disk->faults.failFlush ||
        disk->mode != BiosMode::extended) {
        return usage("only fail-write=, fail-read= and sector= are served");
    }
    Image served;
    served.disk = *disk;
    served.dead = dead;
    served.delay = std::chrono::milliseconds(delay);
    served.path = "/" + std::filesystem::path(disk->path).filename().string();
    served.fd = open(disk->path.c_str(), O_RDWR | O_CLOEXEC);
    if (served.fd < 0) {
        std::fprintf(stderr, "faulty_fuse: %s: %s\n", disk->path.c_str(), std::strerror(errno));
        return 1;
    }

    fuse_operations operations{};
    operations.init = initialise;
    operations.getattr = getAttributes;
    operations.readdir = readDirectory;
    operations.open = openImage;
    operations.read = readImage;
    operations.write = writeImage;
    operations.fsync = syncImage;

    // A name that is no path: the mount's source must never look like a disk.
    char program[] = "faulty_fuse";
    char optionFlag[] = "-o";
    char options[] = "fsname=kehrwerk-faulty-fuse,subtype=faulty";
    char* arguments[] = {program, optionFlag, options, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, arguments);
    fuse* fs = fuse_new(&args, &operations, sizeof operations, &served);
    if (fs == nullptr) {
        return 1;
    }
    int status = 1;
    if (fuse_mount(fs, argv[1]) == 0) {
        fuse_session* session = fuse_get_session(fs);
        if (fuse_set_signal_handlers(session) == 0) {
            // One request at a time: the transfers reach the backing file in
            // the order the kernel hands them over.
            status = fuse_loop(fs) == 0 ? 0 : 1;
            fuse_remove_signal_handlers(session);
        }
        fuse_unmount(fs);
    }
    fuse_destroy(fs);
    close(served.fd);
    return status;
}
