// The two rules every method applies to keys: which key a handle stands for, and which
// registry view bits join the access mask.
#include <cstdint>

#include "frame/module_state.h"
#include "registry/methods.h"

namespace win32_reg {

namespace {

// The predefined hive numbers widened with zero upper bits. Their sign-extended forms, as
// the platform defines the hive handles, lie outside this range.
constexpr uint64_t FIRST_ZERO_EXTENDED_HIVE = 0x80000000u;
constexpr uint64_t LAST_ZERO_EXTENDED_HIVE = 0x80000006u;

}  // namespace

Status ResolveKey(RegistryState* state, HKEY* key) {
    if (state->rootKey == nullptr) {
        return 0;
    }
    if (*key == nullptr) {
        *key = state->rootKey;
        return 0;
    }
    auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(*key));
    if (value >= FIRST_ZERO_EXTENDED_HIVE && value <= LAST_ZERO_EXTENDED_HIVE) {
        *key = nullptr;
        return ERR_KEY_NOT_FOUND;
    }
    return 0;
}

uint32_t ViewFlags(const RegistryState* state) {
    if (viewFlagsUsable == 0) {
        return 0;
    }
    uint32_t flags = 0;
    if (state->wow64Key32 != 0) {
        flags |= KEY_WOW64_32KEY;
    }
    if (state->wow64Key64 != 0) {
        flags |= KEY_WOW64_64KEY;
    }
    return flags;
}

}  // namespace win32_reg
