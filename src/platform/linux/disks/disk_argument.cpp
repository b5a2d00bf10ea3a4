#include "platform/linux/disks/disk_argument.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view serialPrefix = "serial=";
constexpr uint16_t smallestImageSector = 512;
// A sweep's block holds at least one sector.
constexpr uint16_t largestImageSector = blockBytes;

// Decimal digits only: no sign, no blanks, no overflow of int64_t.
bool parseSectorNumber(std::string_view text, int64_t& value) {
    if (text.empty()) {
        return false;
    }
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        const int digit = c - '0';
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    return true;
}

// "A-B" or "A" (meaning A-A), with A <= B.
bool parseRange(std::string_view text, SectorRange& range) {
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        if (!parseSectorNumber(text, range.first)) {
            return false;
        }
        range.last = range.first;
        return true;
    }
    return parseSectorNumber(text.substr(0, dash), range.first) &&
           parseSectorNumber(text.substr(dash + 1), range.last) && range.first <= range.last;
}

bool parseImageSectorSize(std::string_view text, uint16_t& size) {
    int64_t value = 0;
    if (!parseSectorNumber(text, value)) {
        return false;
    }
    for (int64_t allowed = smallestImageSector; allowed <= largestImageSector; allowed *= 2) {
        if (value == allowed) {
            size = static_cast<uint16_t>(value);
            return true;
        }
    }
    return false;
}

struct NamedBiosMode {
    BiosMode mode;
    const char* name;
};
constexpr NamedBiosMode biosModeNames[] = {
    {BiosMode::extended, "edd"},
    {BiosMode::extendedWithoutParameters, "noparams"},
    {BiosMode::chsOnly, "chs"},
};

bool parseBiosMode(std::string_view text, BiosMode& mode) {
    for (const NamedBiosMode& named : biosModeNames) {
        if (text == named.name) {
            mode = named.mode;
            return true;
        }
    }
    return false;
}

// The options seen so far that may be given once only.
struct SeenOptions {
    bool sector = false;
    bool bios = false;
    // hidden=N, and hidden-by=dco; put together when every option is read.
    std::optional<int64_t> hidden;
    std::optional<bool> byOverlay;
};

// Applies one OPTION to `request`; on failure returns the reason.
std::string applyOption(std::string_view option, DiskRequest& request, SeenOptions& seen) {
    const std::size_t equals = option.find('=');
    if (option.empty()) {
        return "empty option (a path cannot contain a comma)";
    }
    if (option == "fail-flush") {
        request.faults.failFlush = true;
        return {};
    }
    if (option == "unshared") {
        request.unshared = true;
        return {};
    }
    if (equals == std::string_view::npos) {
        return "option \"" + std::string(option) + "\" needs a value (NAME=VALUE)";
    }
    const std::string_view name = option.substr(0, equals);
    const std::string_view value = option.substr(equals + 1);
    if (name == "fail-flush" || name == "unshared") {
        return std::string(name) + " takes no value";
    }
    if (name == "sector") {
        if (seen.sector) {
            return "sector= given twice";
        }
        seen.sector = true;
        request.sectorSizeGiven = true;
        if (!parseImageSectorSize(value, request.sectorSize)) {
            return "sector size must be 512, 1024, 2048, 4096, 8192 or 16384, not \"" +
                   std::string(value) + "\"";
        }
        return {};
    }
    if (name == "bios") {
        if (seen.bios) {
            return "bios= given twice";
        }
        seen.bios = true;
        if (!parseBiosMode(value, request.mode)) {
            return "bios= must be edd, noparams or chs, not \"" + std::string(value) + "\"";
        }
        return {};
    }
    if (name == "hidden") {
        if (seen.hidden) {
            return "hidden= given twice";
        }
        int64_t count = 0;
        if (!parseSectorNumber(value, count) || count < 1 || count > maxHiddenSectors) {
            return "hidden= needs a number of sectors from 1 to " +
                   std::to_string(maxHiddenSectors) + ", not \"" + std::string(value) + "\"";
        }
        seen.hidden = count;
        return {};
    }
    if (name == "hidden-by") {
        if (seen.byOverlay) {
            return "hidden-by= given twice";
        }
        if (value != "hpa" && value != "dco") {
            return "hidden-by= must be hpa or dco, not \"" + std::string(value) + "\"";
        }
        seen.byOverlay = value == "dco";
        return {};
    }
    std::vector<SectorRange>* ranges = nullptr;
    if (name == "fail-write") {
        ranges = &request.faults.failWrite;
    } else if (name == "fail-read") {
        ranges = &request.faults.failRead;
    } else if (name == "corrupt") {
        ranges = &request.faults.corrupt;
    } else {
        return "unknown option \"" + std::string(name) +
               "\" (known: sector, bios, fail-write, fail-read, corrupt, fail-flush, hidden, "
               "hidden-by, unshared)";
    }
    SectorRange range;
    if (!parseRange(value, range)) {
        return std::string(name) + "= needs sectors A-B or A (decimal, A <= B), not \"" +
               std::string(value) + "\"";
    }
    ranges->push_back(range);
    return {};
}

}  // namespace

const char* biosModeName(BiosMode mode) {
    for (const NamedBiosMode& named : biosModeNames) {
        if (named.mode == mode) {
            return named.name;
        }
    }
    return "?";
}

std::string diskNameOf(const DiskRequest& request) {
    return request.serial ? std::string(serialPrefix) + *request.serial : request.path;
}

std::optional<DiskRequest> parseDiskArgument(const std::string& argument, std::string& error) {
    const std::string_view text = argument;
    std::size_t comma = text.find(',');
    DiskRequest request;
    const std::string_view name = text.substr(0, comma);
    if (name.substr(0, serialPrefix.size()) == serialPrefix) {
        // An empty serial is the opener's to refuse, with the others it cannot find.
        request.serial = std::string(name.substr(serialPrefix.size()));
    } else if (name.empty()) {
        error = "disk \"" + argument + "\": no path given";
        return std::nullopt;
    } else {
        request.path = std::string(name);
    }
    SeenOptions seen;
    while (comma != std::string_view::npos) {
        const std::size_t next = text.find(',', comma + 1);
        const std::string_view option =
            text.substr(comma + 1, next == std::string_view::npos ? next : next - comma - 1);
        const std::string reason = applyOption(option, request, seen);
        if (!reason.empty()) {
            error = "disk \"" + argument + "\": " + reason;
            return std::nullopt;
        }
        comma = next;
    }
    if (seen.byOverlay && !seen.hidden) {
        error = "disk \"" + argument + "\": hidden-by= needs hidden=N";
        return std::nullopt;
    }
    if (seen.hidden) {
        (seen.byOverlay.value_or(false) ? request.hidden.byDco : request.hidden.byHpa) =
            *seen.hidden;
    }
    // Without the extended parameters the program takes every sector for 512
    // bytes, so a disk of larger sectors would be addressed wrongly and stay
    // unerased.
    if (request.mode != BiosMode::extended && request.sectorSize != chsSectorBytes) {
        error = "disk \"" + argument + "\": bios=chs and bios=noparams need 512-byte sectors";
        return std::nullopt;
    }
    return request;
}
