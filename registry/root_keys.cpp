/*
 * Closes and swaps the handles and the path block held in one RegistryState. The parent key is
 * closed on the strength of its ownership flag, while a replaced root key is closed at the
 * caller's request unless it is a predefined hive. In both cases a key that would be replaced by
 * itself stays open.
 */
#include "registry/root_keys.h"

#include "frame/host/system.h"

namespace win32_reg {

void FreeRootPath(Object object) {
    RegistryState* state = StateOf(object);
    if (state->rootPath != nullptr) {
        tessel::SysMemFree(object, state->rootPath);
        state->rootPath = nullptr;
    }
}

// Leaves the fields as they are, so the caller must overwrite parentKey and ownsParentKey
// afterwards; otherwise a later release closes the same handle again.
void ReleaseParentKeyUnless(RegistryState* state, HKEY replacement) {
    if (state->ownsParentKey != 0 && state->parentKey != nullptr &&
        state->parentKey != replacement) {
        RegCloseKey(state->parentKey);
    }
}

void ReleaseParentKey(RegistryState* state) {
    ReleaseParentKeyUnless(state, nullptr);
    state->parentKey = nullptr;
    state->ownsParentKey = 0;
}

bool IsPredefinedHive(HKEY key) {
    const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    // HKEY_LOCAL_MACHINE in its sign-extended form is 0xFFFFFFFF80000002, which gives high
    // 0xFFFFFFFF and low 0x80000002.
    const uint64_t high = value >> 32;
    const uint64_t low = value & 0xFFFFFFFFu;
    return (high == 0 || high == 0xFFFFFFFFu) && low >= 0x80000000u && low <= 0x80000006u;
}

bool IsObjectKey(const RegistryState* state, HKEY key) {
    return key != nullptr && (key == state->rootKey || key == state->readyKey);
}

void ReplaceRootKey(RegistryState* state, HKEY key, uint32_t closePrevious, bool ownsKey) {
    HKEY previous = state->rootKey;
    if (previous != nullptr && previous != key && closePrevious != 0) {
        if (!IsPredefinedHive(previous)) {
            RegCloseKey(previous);
        }
        if (state->readyKey == previous) {
            state->readyKey = nullptr;
        }
    }
    if (previous != key) {
        state->ownsRootKey = ownsKey ? 1 : 0;
    }
    state->rootKey = key;
}

}  // namespace win32_reg
