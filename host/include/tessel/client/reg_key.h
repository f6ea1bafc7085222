// RegKey: a registry key opened directly with the Win32 API, closed with RegCloseKey.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tessel {

class RegKey {
  public:
    RegKey() = default;
    explicit RegKey(HKEY key) : key_(key) {}
    ~RegKey() { reset(); }
    RegKey(RegKey&& other) noexcept : key_(other.release()) {}
    RegKey& operator=(RegKey&& other) noexcept;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // RegOpenKeyExA / RegCreateKeyExA of a key below parent; the Windows error code.
    LSTATUS Open(HKEY parent, std::string_view subKey, REGSAM access = KEY_READ);
    LSTATUS Create(HKEY parent, std::string_view subKey, REGSAM access = KEY_ALL_ACCESS);

    HKEY get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }
    // Closes the key held and hands out the place for a new one, for out arguments.
    HKEY* Out();
    HKEY release();
    void reset(HKEY key = nullptr);

  private:
    HKEY key_ = nullptr;
};

}  // namespace tessel
