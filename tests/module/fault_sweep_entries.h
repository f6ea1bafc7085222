// The calls that the fault sweeps run again and again: every position of the method table,
// the lifecycle functions and the root path property, with the trees, values and targets that
// make the module take its registry calls and its host allocations.
#pragma once

#include <vector>

#include "support/fault_sweep.h"
#include "tessel/host.h"

namespace win32_reg::test {

// On the NT family, not in a WOW64 process.
std::vector<SweepEntry> NtEntries(tessel::Host& host);
// On the 9x family: the calls whose paths differ there.
std::vector<SweepEntry> NineXEntries();
// In a WOW64 process: the placeholder, the view flags and RegDeleteKeyExA.
std::vector<SweepEntry> Wow64Entries();

}  // namespace win32_reg::test
