// The entries of a folder, read without exceptions: /proc and /sys change
// while they are read (a process ends, a device goes), and such a folder
// then simply ends early.
#pragma once

#include <filesystem>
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
