// The disks the benchmarks are given on their command lines, opened as the
// program opens them.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/disks/disk_opener.h"

// Opens every DISK argument; none when one is malformed or refused, which
// is named on standard error.
inline std::optional<OpenedDisks> openBenchDisks(const std::vector<std::string>& arguments) {
    std::vector<DiskRequest> requests;
    for (const std::string& argument : arguments) {
        std::string error;
        std::optional<DiskRequest> request = parseDiskArgument(argument, error);
        if (!request) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return std::nullopt;
        }
        requests.push_back(*request);
    }
    OpenedDisks opened = openDisks(requests);
    for (const RefusedDisk& refused : opened.refused) {
        std::fprintf(stderr, "%s: %s\n", refused.path.c_str(), refusalText(refused.reason).c_str());
        return std::nullopt;
    }
    return opened;
}
