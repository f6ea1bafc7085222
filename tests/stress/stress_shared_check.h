// The shared tree after the run: every key named from the name set, every value one whole
// content that some thread wrote to that key under that name (or by index, under any name).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "stress/stress_run.h"
#include "support/registry_tree.h"

namespace win32_reg::test::stress {

// `values` receives the number of values checked.
::testing::AssertionResult SharedTreeIsWhole(const Tree& shared, const std::vector<Report>& reports,
                                             size_t* values);

}  // namespace win32_reg::test::stress
