// ClientKey: a registry key that a client opened through a Registry object, closed with
// that object's CloseKey.
#pragma once

#include <windows.h>

namespace tessel {

class RegistryObject;

// Must not outlive its Registry object.
class ClientKey {
  public:
    ClientKey() = default;
    explicit ClientKey(const RegistryObject& owner, HKEY key = nullptr)
        : owner_(&owner), key_(key) {}
    ~ClientKey() { reset(); }
    ClientKey(ClientKey&& other) noexcept;
    ClientKey& operator=(ClientKey&& other) noexcept;
    ClientKey(const ClientKey&) = delete;
    ClientKey& operator=(const ClientKey&) = delete;

    HKEY get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }
    // Closes the key held and hands out the place for a new one, for out arguments.
    HKEY* Out();
    HKEY release();
    void reset(HKEY key = nullptr);

  private:
    const RegistryObject* owner_ = nullptr;
    HKEY key_ = nullptr;
};

}  // namespace tessel
