// The random source of the emulated PC: uniform doubles in [0, 1).
#pragma once

#include <cstdint>

class RandomSource {
  public:
    void seed(uint64_t value) { state_ = value; }
    // 53 random bits scaled into [0, 1): never 1.
    double next();

  private:
    uint64_t state_ = 0;
};
