// The benchmark's keys below HKEY_CURRENT_USER\Software\Win32RegBench, made, filled and
// checked with the benchmark's own registry calls (outside every timed and counted part), the
// trees with the tests' tree model.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "support/tree_model.h"
#include "tessel/client/reg_key.h"

namespace win32_reg::bench {

// The benchmark's root below HKEY_CURRENT_USER, and the module's root path text for a key
// below it ("hkcu\Software\Win32RegBench\<path>").
extern const char* const BENCH_ROOT;
std::string RootText(const std::string& path);

// Removes the benchmark's root with everything below it; true when it is gone.
bool RemoveBenchRoot();

// An open key below the benchmark's root, created when missing (KEY_ALL_ACCESS); none when it
// cannot be.
tessel::RegKey CreateBenchKey(const std::string& path);

// The number of keys in a tree of TreeLayout: 10^depth.
int TreeKeys(int depth);

// Layouts of the tests' tree model, written with WriteTree:
// - ValuesLayout: `count` values "V0000", "V0001", ... at the top, cycling through REG_DWORD,
//   REG_SZ, REG_BINARY (16 bytes) and REG_QWORD, each with data that tells its number.
// - SubKeysLayout: `count` empty sub-keys "K0000", "K0001", ...
// - TreeLayout: 10^depth keys, the top included: 9 sub-keys below the top and 10 below every
//   other key down to `depth` levels, each key (the top too) with `values` values of
//   ValuesLayout.
test::Tree ValuesLayout(int count);
test::Tree SubKeysLayout(int count);
test::Tree TreeLayout(int depth, int values);
// Writes the layout below `top`; false when a call failed.
bool Fill(HKEY top, const test::Tree& layout);

// The keys at and below `key`, the key itself included; 0 when one cannot be read.
uint32_t CountKeys(HKEY key);

// The sub-keys and values of one key; false when the key cannot be queried.
bool EntryCounts(HKEY key, uint32_t* subKeys, uint32_t* values);

// Empties the key: removes its sub-keys and values and keeps the key.
bool EmptyKey(HKEY key);

}  // namespace win32_reg::bench
