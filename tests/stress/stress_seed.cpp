/*
 * Supplies the run's seed and its operation limit, each from an environment variable if that is
 * set and not empty, else from a default; text that is no number makes std::stoull throw.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "stress/stress_config.h"

namespace win32_reg::test::stress {

uint64_t RunSeed() {
    // Drawn once per process, so every caller replays and reports the same number.
    static const uint64_t seed = [] {
        if (const char* text = std::getenv(SEED_VARIABLE); text != nullptr && *text != '\0') {
            return static_cast<uint64_t>(std::stoull(text));
        }
        std::random_device device;
        const auto now =
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return ((static_cast<uint64_t>(device()) << 32) ^ device() ^ now) % 1000000000000ull;
    }();
    return seed;
}

uint32_t OperationLimit() {
    if (const char* text = std::getenv(OPERATIONS_VARIABLE); text != nullptr && *text != '\0') {
        // The variable can only lower the limit: the minimum is taken in 64 bits, before the cast
        // could cut a large number.
        return static_cast<uint32_t>(
            std::min<unsigned long long>(std::stoull(text), MAX_OPERATIONS));
    }
    return MAX_OPERATIONS;
}

}  // namespace win32_reg::test::stress
