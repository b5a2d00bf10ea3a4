// What a run's record tells of the machine it ran on: its name, what its
// firmware (DMI) says it is, the boot it ran in, and how far its clock can
// be trusted; and times in UTC as the record writes them.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

struct MachineFacts {
    // gethostname; empty where it has none (the kernel's "(none)").
    std::string hostName;
    // DMI's system vendor, product name and serial number, trimmed; empty
    // where the firmware gives none or only root may read it.
    std::string vendor;
    std::string product;
    std::string serial;
    // The kernel's random id of this boot, "f81d4fae-7dec-...".
    std::string bootId;
};

// The facts of this machine, its files read under `root` (the machine's /
// unless told): sys/class/dmi/id/ and proc/sys/kernel/random/boot_id. Each
// text is cut to 128 bytes.
MachineFacts machineFacts(const std::filesystem::path& root = "/");

// Whether the system clock is synchronised to a time source (NTP, PTP), as
// the kernel keeps it (adjtimex); otherwise it is the machine's own clock,
// unchecked, as on a machine booted from the live medium.
bool clockSynchronised();

// `when` in UTC as ISO 8601 to the second: "2026-01-03T16:48:05Z".
std::string utcTimestamp(const timespec& when);

// CLOCK_REALTIME now.
timespec realTimeNow();
