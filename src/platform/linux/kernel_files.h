// Files and folders of /proc and /sys, read without exceptions: they change
// while they are read (a process ends, a device goes), and a read of them
// can fail (ESRCH, EIO). What cannot be read then simply ends early.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// The paths in `folder`, in the order the file system gives them; none when
// it cannot be read.
inline std::vector<std::filesystem::path> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        entries.push_back(it->path());
    }
    return entries;
}

// The bytes of the file at `path` up to where it ends or a read fails;
// empty when it cannot be opened.
inline std::string kernelFileText(const std::filesystem::path& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return text;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(fd);
    return text;
}
