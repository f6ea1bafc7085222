/*
 * Owns a key handle obtained straight from the Windows registry functions and closes it with
 * RegCloseKey when reset replaces it.
 */
#include "tessel/client/reg_key.h"

#include <utility>

namespace tessel {

RegKey& RegKey::operator=(RegKey&& other) noexcept {
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

LSTATUS RegKey::Open(HKEY parent, std::string_view subKey, REGSAM access) {
    // A view need not end in a zero, which the Windows call requires.
    std::string name(subKey);
    // Out() closes the held key before the call starts, so parent must not be that key.
    return RegOpenKeyExA(parent, name.c_str(), 0, access, Out());
}

LSTATUS RegKey::Create(HKEY parent, std::string_view subKey, REGSAM access) {
    std::string name(subKey);
    return RegCreateKeyExA(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                           nullptr, Out(), nullptr);
}

HKEY* RegKey::Out() {
    reset();
    return &key_;
}

HKEY RegKey::release() {
    return std::exchange(key_, nullptr);
}

void RegKey::reset(HKEY key) {
    HKEY old = std::exchange(key_, key);
    if (old != nullptr) {
        RegCloseKey(old);
    }
}

}  // namespace tessel
