// Names after the running test, and keys below HKEY_LOCAL_MACHINE\Software that a test owns
// in both registry views.
#pragma once

#include <windows.h>

#include <string>

#include "support/registry_tree.h"

namespace win32_reg::test {

// "Suite.Case" of the running test, with each '/' of a parameterized name as '_'.
std::string RunningTestName();

// Deletes HKEY_LOCAL_MACHINE\Software\<name> with its tree from the 32-bit and the 64-bit
// view; a key left in either is a test failure.
void RemoveMachineKey(const std::string& name);

// A key below HKEY_LOCAL_MACHINE\Software named `prefix` and the running test, removed from
// both views before and after the test.
class MachineKey {
  public:
    explicit MachineKey(const std::string& prefix);
    ~MachineKey();
    MachineKey(const MachineKey&) = delete;
    MachineKey& operator=(const MachineKey&) = delete;

    const std::string& name() const { return name_; }
    // Below HKEY_LOCAL_MACHINE, e.g. "Software\Win32RegCopyViews.Suite.Case".
    std::string path() const { return "Software\\" + name_; }
    std::string RootText() const { return "hklm\\" + path(); }
    // The 32-bit view's key below HKEY_LOCAL_MACHINE.
    std::string Path32() const { return "Software\\Wow6432Node\\" + name_; }

    // Opens the key below HKEY_LOCAL_MACHINE for reading in the view; null when it is not there.
    RegKey Open(const std::string& path, REGSAM view) const;

  private:
    std::string name_;
};

}  // namespace win32_reg::test
