// Keys, trees and destination writes as the copy tests see them, and the fixture of the copy
// tests: a loaded module and a scratch key with a "source" and a "destination" below it.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/interposer.h"
#include "support/module_fixture.h"
#include "support/scratch_key.h"
#include "support/value_bytes.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {

// A key handle of the test's own (no interposer sees it), closed at the end of its scope.
class OwnedKey {
  public:
    OwnedKey() = default;
    explicit OwnedKey(HKEY key) : key_(key) {}
    ~OwnedKey() { Close(); }
    OwnedKey(OwnedKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
    OwnedKey& operator=(OwnedKey&& other) noexcept;
    OwnedKey(const OwnedKey&) = delete;
    OwnedKey& operator=(const OwnedKey&) = delete;

    HKEY get() const { return key_; }
    void Close();

  private:
    HKEY key_ = nullptr;
};

// Creates or opens the key at `path` below `parent` with full access and the `view` bits; a
// failure is a test failure (and gives an empty OwnedKey).
OwnedKey MakeKey(HKEY parent, const std::string& path, REGSAM view = 0);

// A key's tree as the registry holds it: the values by name of the key itself ("") and of each
// key below it ("a", "a\b", ...), read with the wide function.
using Tree = std::map<std::string, std::map<std::string, StoredValue>>;
Tree ReadTree(HKEY key);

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
    OwnedKey source_;
    OwnedKey destination_;
};

}  // namespace win32_reg::test
