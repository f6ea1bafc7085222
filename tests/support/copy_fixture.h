// Destination writes as the copy tests see them, and the fixture of the copy
// tests: a loaded module and a scratch key with a "source" and a "destination" below it.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/interposer.h"
#include "support/module_fixture.h"
#include "support/registry_tree.h"
#include "support/scratch_key.h"
#include "support/value_bytes.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {

// The writes in the interposer's log, in order: "set <name>" for RegSetValueExA and
// RegSetValueExW, "create <name>" for RegCreateKeyExA.
std::vector<std::string> Writes(const Interposer& interposer);
// RegSetValueExA, RegSetValueExW and RegCreateKeyExA calls since the last ResetCounts.
uint32_t WriteCalls(const Interposer& interposer);
// The registry functions (Reg...) in the log.
std::vector<std::string> RegistryCalls(const Interposer& interposer);

class CopyTest : public LoadedModuleTest {
  protected:
    void SetUp() override;

    HKEY source() const { return source_.get(); }
    HKEY destination() const { return destination_.get(); }
    // An object bound to the key at `path` below the scratch key, read-only unless `writable`;
    // a read-only one needs the key to exist.
    tessel::RegistryObject Bound(const std::string& path, bool writable = false);
    // Objects bound to the two keys: the source read-only, the destination writable unless
    // told otherwise.
    tessel::RegistryObject Source() { return Bound("source"); }
    tessel::RegistryObject Destination(bool writable = true) {
        return Bound("destination", writable);
    }

    ScratchKey scratch_;
    RegKey source_;
    RegKey destination_;
};

}  // namespace win32_reg::test
