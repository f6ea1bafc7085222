// The stress program's bounds and its seed.
#pragma once

#include <chrono>
#include <cstdint>

namespace win32_reg::test::stress {

constexpr int THREADS = 8;
// Each thread runs until its budget is spent or it has made this many operations; the
// operations of a seed are the same from run to run, only how many of them fit varies.
constexpr std::chrono::seconds TIME_BUDGET{40};
constexpr uint32_t MAX_OPERATIONS = 40000;
// A run's seed is taken from this variable when it is set, so that a run can be replayed.
constexpr const char* SEED_VARIABLE = "WIN32_REG_STRESS_SEED";
// A replay may stop each thread after this many operations.
constexpr const char* OPERATIONS_VARIABLE = "WIN32_REG_STRESS_OPERATIONS";
// The descriptions of each thread's first operations are hashed, so that two runs of one seed
// show that they drew the same sequence.
constexpr uint32_t HASHED_OPERATIONS = 2000;

// The seed of this run: the variable's value, else one drawn once per process.
uint64_t RunSeed();
// MAX_OPERATIONS, or the smaller limit the variable gives.
uint32_t OperationLimit();

}  // namespace win32_reg::test::stress
