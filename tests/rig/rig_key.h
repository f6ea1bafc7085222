// A throwaway key for one rig test, below HKCU\Software\Win32RegTests\rig, named after the
// running test and deleted with everything below it at the end. Made and removed with the test
// program's own registry calls, which no interposer sees.
#pragma once

#include <windows.h>

#include <string>

namespace win32_reg::test {

class RigKey {
  public:
    RigKey();
    ~RigKey();
    RigKey(const RigKey&) = delete;
    RigKey& operator=(const RigKey&) = delete;

    HKEY get() const { return key_; }
    // Below HKEY_CURRENT_USER.
    const std::string& path() const { return path_; }
    // The key's own name, the last component of path().
    const std::string& name() const { return name_; }

  private:
    std::string path_;
    std::string name_;
    HKEY key_ = nullptr;
};

}  // namespace win32_reg::test
