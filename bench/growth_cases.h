// The benchmark's growth series (bench.exe --growth): one flat key of 100 to 1600 sub-keys or
// values, listed, copied and deleted, so that the rows show how each form's cost grows as
// the key doubles.
#pragma once

#include <vector>

#include "bench/harness.h"
#include "tessel/host.h"

namespace win32_reg::bench {

// The series' sizes, each twice the one before.
inline constexpr int GROWTH_SIZES[] = {100, 200, 400, 800, 1600};

// The series' cases; their objects belong to `host`, which must outlive them.
std::vector<Case> MakeGrowthCases(tessel::Host& host);

}  // namespace win32_reg::bench
