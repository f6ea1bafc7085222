// The benchmark's cases: each operation of the module called through its method table, and
// the same work done directly with the Win32 registry API.
#pragma once

#include <string>
#include <vector>

#include "bench/harness.h"
#include "tessel/client/registry_object.h"
#include "tessel/host.h"

namespace win32_reg::bench {

// A Registry object bound to a key below the benchmark's root, made ready; empty when a step
// failed.
tessel::RegistryObject BoundObject(tessel::Host& host, const std::string& path, bool writable);

struct CaseOptions {
    // Depth of the trees that the copies copy: 10^depth keys. At 1000 keys with 64 values
    // each, one module copy makes over 8 million registry calls.
    int copyDepth = 2;
};

// The cases in the order of the table. Their objects belong to `host`, which must outlive
// them; the keys they use lie below the benchmark's root.
std::vector<Case> MakeCases(tessel::Host& host, const CaseOptions& options);

}  // namespace win32_reg::bench
