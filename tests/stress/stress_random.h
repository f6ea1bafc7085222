// A small random generator of its own, so that a seed gives the same numbers on every build.
#pragma once

#include <cstdint>
#include <span>

namespace win32_reg::test::stress {

// SplitMix64.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}

    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number in [0, n); 0 for n = 0.
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(Next() % n); }
    bool Percent(uint32_t percent) { return Below(100) < percent; }
    template <class T>
    const T& Pick(std::span<const T> items) {
        return items[Below(static_cast<uint32_t>(items.size()))];
    }

  private:
    uint64_t state_;
};

}  // namespace win32_reg::test::stress
