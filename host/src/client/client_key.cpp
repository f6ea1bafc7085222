/*
 * Holds one open key together with the RegistryObject that closes it; that object must still exist
 * when reset drops the key.
 */
#include "tessel/client/client_key.h"

#include <utility>

#include "tessel/client/registry_object.h"

namespace tessel {

ClientKey::ClientKey(ClientKey&& other) noexcept
    : owner_(other.owner_), key_(std::exchange(other.key_, nullptr)) {}

ClientKey& ClientKey::operator=(ClientKey&& other) noexcept {
    if (this != &other) {
        // The old key goes before owner_ changes, since it must be closed through the object it
        // came from.
        reset();
        owner_ = other.owner_;
        key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
}

HKEY* ClientKey::Out() {
    reset();
    return &key_;
}

HKEY ClientKey::release() {
    return std::exchange(key_, nullptr);
}

void ClientKey::reset(HKEY key) {
    HKEY old = std::exchange(key_, key);
    if (old != nullptr && owner_ != nullptr) {
        owner_->CloseKey(old);
    }
}

}  // namespace tessel
