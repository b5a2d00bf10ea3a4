#include "platform/pc/random_source.h"

double RandomSource::next() {
    // splitmix64: a full-period generator whose outputs pass the common
    // statistical batteries; more than enough for overwrite data.
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}
