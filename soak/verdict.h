// The soak's verdict: the last sample against the first, within a stated margin, and nothing
// left behind once every object is closed and the module unloaded.
#pragma once

#include <cstdint>
#include <string>

#include "soak/samples.h"

namespace win32_reg::soak {

// How far the last sample may lie above the first. Key handles, heap blocks and heap bytes
// must be equal: at each sample point the soak holds the same keys and no block.
struct Margin {
    uint64_t privateBytes = 1u << 20;  // or privateShare of the first, whichever is more
    double privateShare = 0.05;
    long processHandles = 0;
};

// What was left after the objects closed and the module was unloaded.
struct Leftovers {
    size_t keys = 0;          // keys the module opened and did not close
    size_t handleErrors = 0;  // keys closed twice or never opened
    size_t objects = 0;       // host objects besides the root
    size_t blocks = 0;        // host heap blocks
    size_t heapErrors = 0;    // double frees, overruns, leaks the heap recorded
};

struct Verdict {
    bool passed = false;
    std::string line;  // "soak: PASS: ..." or "soak: FAIL: ..."
};

Verdict Judge(const Sample& first, const Sample& last, const Margin& margin,
              const Leftovers& leftovers);

}  // namespace win32_reg::soak
