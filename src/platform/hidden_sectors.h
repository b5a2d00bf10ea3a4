// Sectors a drive holds beyond those it reports: no transfer reaches them,
// so no run erases them.
#pragma once

#include <cstdint>

// What hides them, as the drive tells it. A Host Protected Area is the part
// between the sectors the drive reports and its native maximum address; a
// Device Configuration Overlay hides what lies between the native maximum
// and the maximum the overlay allows. Both 0: nothing hidden, or nothing the
// machine could learn of.
struct HiddenSectors {
    int64_t byHpa = 0;
    int64_t byDco = 0;

    constexpr int64_t total() const { return byHpa + byDco; }
};

// ATA drives address at most 2^48 sectors, so no area hides more.
inline constexpr int64_t maxHiddenSectors = int64_t{1} << 48;
