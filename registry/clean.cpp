// Clean: empties the root key, sub-keys before values, and leaves the key itself in place.
#include <algorithm>

#include "registry/first_name.h"
#include "registry/key_deleter.h"
#include "registry/root_keys.h"
#include "registry/store_result.h"
#include "util/heap_or_inline.h"
#include "frame/win_error.h"

namespace win32_reg {

namespace {

// Sub-key and value names of up to 259 characters are read inline.
constexpr uint32_t INLINE_NAME_UNITS = 260;

// The NT family names the entries in UTF-16, so every one of them goes whatever its name
// holds; the 9x family's registry is ANSI itself.
struct WideCalls {
    using Char = wchar_t;
    static LONG QueryInfo(HKEY key, DWORD* subKeys, DWORD* longestSubKey, DWORD* values,
                          DWORD* longestValue) {
        return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, subKeys, longestSubKey, nullptr,
                                values, longestValue, nullptr, nullptr, nullptr);
    }
    static LONG FirstSubKey(HKEY key, Char* name, DWORD* length) {
        return RegEnumKeyExW(key, 0, name, length, nullptr, nullptr, nullptr, nullptr);
    }
    static LONG DeleteSubKey(Object object, HKEY key, const Char* name) {
        return DeleteKeyTree(object, key, name);
    }
    static LONG FirstValue(HKEY key, Char* name, DWORD* length) {
        return RegEnumValueW(key, 0, name, length, nullptr, nullptr, nullptr, nullptr);
    }
    static LONG DeleteValue(HKEY key, const Char* name) { return RegDeleteValueW(key, name); }
};

struct AnsiCalls {
    using Char = char;
    static LONG QueryInfo(HKEY key, DWORD* subKeys, DWORD* longestSubKey, DWORD* values,
                          DWORD* longestValue) {
        return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, subKeys, longestSubKey, nullptr,
                                values, longestValue, nullptr, nullptr, nullptr);
    }
    static LONG FirstSubKey(HKEY key, Char* name, DWORD* length) {
        return RegEnumKeyExA(key, 0, name, length, nullptr, nullptr, nullptr, nullptr);
    }
    static LONG DeleteSubKey(Object, HKEY key, const Char* name) {
        return DeleteKeyDirect(key, name);
    }
    static LONG FirstValue(HKEY key, Char* name, DWORD* length) {
        return RegEnumValueA(key, 0, name, length, nullptr, nullptr, nullptr, nullptr);
    }
    static LONG DeleteValue(HKEY key, const Char* name) { return RegDeleteValueA(key, name); }
};

template <class Calls>
Status CleanWith(Object object, HKEY root) {
    RegistryState* state = StateOf(object);
    DWORD subKeys = 0;
    DWORD longestSubKey = 0;
    DWORD values = 0;
    DWORD longestValue = 0;
    Status status =
        StoreResult(state->lastWinError,
                    Calls::QueryInfo(root, &subKeys, &longestSubKey, &values, &longestValue));
    if (Failed(status)) {
        return status;
    }

    // One buffer serves both loops.
    const uint32_t length = std::max(longestSubKey, longestValue) + 1;
    HeapOrInline<typename Calls::Char, INLINE_NAME_UNITS> name(object);
    status = name.Reserve(length);
    if (Failed(status)) {
        return status;
    }
    // Both loops read index 0: every pass removes the entry that stood there. Fewer entries
    // than counted end a loop with ERROR_NO_MORE_ITEMS; an entry with a longer name than
    // counted grows the buffer.
    for (DWORD i = 0; i < subKeys && state->lastWinError == ERROR_SUCCESS; ++i) {
        state->lastWinError = ReadFirstName(name, [root](typename Calls::Char* buffer, DWORD* n) {
            return Calls::FirstSubKey(root, buffer, n);
        });
        if (state->lastWinError == ERROR_SUCCESS) {
            state->lastWinError = Calls::DeleteSubKey(object, root, name.get());
        }
    }
    for (DWORD i = 0; i < values && state->lastWinError == ERROR_SUCCESS; ++i) {
        state->lastWinError = ReadFirstName(name, [root](typename Calls::Char* buffer, DWORD* n) {
            return Calls::FirstValue(root, buffer, n);
        });
        if (state->lastWinError == ERROR_SUCCESS) {
            state->lastWinError = Calls::DeleteValue(root, name.get());
        }
    }
    return MapWinError(static_cast<uint32_t>(state->lastWinError));
}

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
    // A root key that is a hive (SetRootKey binds one even when it fails) is never emptied.
    if (IsPredefinedHive(root)) {
        return ERR_BAD_PARAMETER;
    }
    return DeletesDirectly() ? CleanWith<AnsiCalls>(object, root)
                             : CleanWith<WideCalls>(object, root);
}

}  // namespace win32_reg
