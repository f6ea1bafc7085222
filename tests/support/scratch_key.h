// Throwaway registry keys for tests, made and removed with the test program's own registry
// calls, which no interposer sees.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tessel/client/reg_key.h"

namespace win32_reg::test {

// A fresh key below HKEY_CURRENT_USER\Software\Win32RegTests, named after the running test,
// opened by the test itself (not through the module) and deleted with its tree at the end.
class ScratchKey {
  public:
    ScratchKey();
    ~ScratchKey();
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    HKEY key() const { return key_.get(); }
    // The key's own name, the last component of path().
    std::string name() const { return path_.substr(path_.rfind('\\') + 1); }
    // The path below HKEY_CURRENT_USER, e.g. "Software\Win32RegTests\Suite.Case".
    const std::string& path() const { return path_; }
    // A root path text for the module: "hkcu\" and the path.
    std::string RootText() const { return "hkcu\\" + path_; }

  private:
    std::string path_;
    tessel::RegKey key_;
};

// Creates a sub-key with the Win32 API and closes it again; a failure is a test failure.
void CreateSubKey(HKEY parent, const std::string& name);

// Sub-keys and values of a key, as RegQueryInfoKeyA reports them; a failure is a test failure.
uint32_t SubKeyCount(HKEY key);
uint32_t ValueCount(HKEY key);

// The names of a key's sub-keys, in the registry's enumeration order; a failure is a test
// failure.
std::vector<std::string> SubKeyNames(HKEY key);

// A key handle of any bit pattern, such as a zero-extended hive number.
inline HKEY KeyValue(uint64_t value) {
    return reinterpret_cast<HKEY>(static_cast<uintptr_t>(value));
}

// True when the key exists below the parent (read with the Win32 API).
bool KeyExists(HKEY parent, const std::string& path);

}  // namespace win32_reg::test
