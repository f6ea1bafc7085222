// A key handle that the module opened for the length of one operation, closed on every way out.
#pragma once

#include <windows.h>

namespace win32_reg {

// Takes a key that an open call handed out (after its success: a failed open leaves nothing
// to close) and closes it with RegCloseKey when it goes out of scope; the close's result is no
// one's. Keys handed to the caller or kept in the object's state are not for it.
class OwnedKey {
  public:
    explicit OwnedKey(HKEY key) : key_(key) {}
    ~OwnedKey() { RegCloseKey(key_); }
    OwnedKey(const OwnedKey&) = delete;
    OwnedKey& operator=(const OwnedKey&) = delete;

    HKEY get() const { return key_; }

  private:
    HKEY key_;
};

}  // namespace win32_reg
