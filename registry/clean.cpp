// Clean: empties the root key, sub-keys before values, and leaves the key itself in place.
#include <algorithm>

#include "registry/key_deleter.h"
#include "registry/name_buffer.h"

namespace win32_reg {

namespace {

// Sub-key and value names of up to 259 characters are read inline.
constexpr uint32_t INLINE_NAME_BYTES = 260;

}  // namespace

Status Clean(Object object) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    if (state->readOnly != 0) {
        return ERR_READ_ONLY;
    }
    HKEY root = state->rootKey;
    if (root == nullptr) {
        return ERR_KEY_NOT_OPEN;
    }
    const KeyDeleter deleteKey = ChooseKeyDeleter();

    DWORD subKeys = 0;
    DWORD longestSubKey = 0;
    DWORD values = 0;
    DWORD longestValue = 0;
    LONG result = RegQueryInfoKeyA(root, nullptr, nullptr, nullptr, &subKeys, &longestSubKey,
                                   nullptr, &values, &longestValue, nullptr, nullptr, nullptr);
    state->lastWinError = result;
    if (result != ERROR_SUCCESS) {
        return MapWinError(static_cast<uint32_t>(result));
    }

    // One buffer serves both loops.
    const uint32_t length = std::max(longestSubKey, longestValue) + 1;
    NameBuffer<INLINE_NAME_BYTES> name(object);
    Status status = name.Reserve(length);
    if (Failed(status)) {
        return status;
    }
    // Both loops read index 0: every pass removes the entry that stood there. Fewer entries
    // than counted end a loop with ERROR_NO_MORE_ITEMS.
    for (DWORD i = 0; i < subKeys && state->lastWinError == ERROR_SUCCESS; ++i) {
        DWORD nameLength = length;
        state->lastWinError =
            RegEnumKeyExA(root, 0, name.get(), &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (state->lastWinError == ERROR_SUCCESS) {
            state->lastWinError = deleteKey(object, root, name.get());
        }
    }
    for (DWORD i = 0; i < values && state->lastWinError == ERROR_SUCCESS; ++i) {
        DWORD nameLength = length;
        state->lastWinError =
            RegEnumValueA(root, 0, name.get(), &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (state->lastWinError == ERROR_SUCCESS) {
            state->lastWinError = RegDeleteValueA(root, name.get());
        }
    }
    return MapWinError(static_cast<uint32_t>(state->lastWinError));
}

}  // namespace win32_reg
