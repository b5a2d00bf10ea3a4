/*
 * Gathers what identifies the machine and its boot from gethostname and small kernel files, each
 * text passing through the same trimming. Beside that it asks the kernel about the clock's
 * synchronisation and formats instants in UTC.
 */
#include "platform/linux/machine_facts.h"

#include <sys/timex.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "platform/linux/kernel_files.h"

namespace {

constexpr std::size_t longestFact = 128;

// Trims before it cuts, so leading blanks don't use up the 128 bytes. Text of blanks alone becomes
// empty.
std::string trimmed(std::string text) {
    const std::size_t first = text.find_first_not_of(" \t\n\r");
    if (first == std::string::npos) {
        return {};
    }
    text = text.substr(first, text.find_last_not_of(" \t\n\r") - first + 1);
    return text.substr(0, longestFact);
}

}  // namespace

MachineFacts machineFacts(const std::filesystem::path& root) {
    MachineFacts facts;
    // Zeroed and offered one byte short, so the name is terminated even if gethostname cuts it.
    char name[256] = {};
    // "(none)" is the kernel's name of a machine that was given none, as
    // the live medium's may be.
    if (gethostname(name, sizeof name - 1) == 0 && std::string_view(name) != "(none)") {
        facts.hostName = trimmed(name);
    }
    const std::filesystem::path dmi = root / "sys/class/dmi/id";
    facts.vendor = trimmed(kernelFileText(dmi / "sys_vendor"));
    facts.product = trimmed(kernelFileText(dmi / "product_name"));
    facts.serial = trimmed(kernelFileText(dmi / "product_serial"));
    facts.bootId = trimmed(kernelFileText(root / "proc/sys/kernel/random/boot_id"));
    return facts;
}

bool clockSynchronised() {
    // With its modes left at zero, adjtimex only reads the clock's state and needs no privilege.
    timex state{};
    const int clock = adjtimex(&state);
    return clock != -1 && clock != TIME_ERROR && (state.status & STA_UNSYNC) == 0;
}

std::string utcTimestamp(const timespec& when) {
    std::tm utc{};
    const time_t seconds = when.tv_sec;
    gmtime_r(&seconds, &utc);
    // Holds even six ints of 11 characters, the six separators and the terminator: 73 bytes.
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                  utc.tm_sec > 59 ? 59 : utc.tm_sec);
    return text;
}

timespec realTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}
