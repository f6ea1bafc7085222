// Counts the registry calls that each form of a case makes, in a pass of its own so that the
// counting does not touch the timed samples: the module's calls through the interposer on
// the module's imports, the direct form's calls by redirecting the benchmark's own import
// slots of the registry functions through counting stand-ins.
#pragma once

#include <windows.h>

#include <cstdint>

#include "bench/harness.h"

namespace win32_reg::bench {

struct CallCounts {
    double module = 0;  // registry calls per operation
    double direct = 0;
    bool ok = false;
};

// One untimed sample of each form (prepare, operations, finish) with the counting in place
// around the operations only. `module` is the loaded module whose imports are counted.
CallCounts CountCalls(const Case& c, HMODULE module);

}  // namespace win32_reg::bench
