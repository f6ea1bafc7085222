#include "frame/module_state.h"
#include "frame/platform.h"
#include "registry/first_name.h"
#include "registry/key_deleter.h"
#include "registry/owned_key.h"
#include "util/heap_or_inline.h"

namespace win32_reg {

namespace {

using RegDeleteKeyExWFn = LONG(WINAPI*)(HKEY key, const wchar_t* name, REGSAM view, DWORD reserved);

// Sub-key names of up to 49 characters are read inline.
constexpr uint32_t INLINE_NAME_UNITS = 50;

// Removes one key without sub-keys in the view that opened it (the empty name: `parent`
// itself). With view bits, or in a WOW64 process, RegDeleteKeyExW is looked up anew for each
// key; with view bits and no such function nothing is deleted, since the plain call would
// delete in the process's own view.
LONG DeleteLeafKey(HKEY parent, const wchar_t* name, uint32_t view) {
    if (view != 0 || isWow64Process != 0) {
        HMODULE advapi = GetModuleHandleA("advapi32.dll");
        FARPROC address = advapi != nullptr ? GetProcAddress(advapi, "RegDeleteKeyExW") : nullptr;
        if (address != nullptr) {
            auto deleteEx =
                reinterpret_cast<RegDeleteKeyExWFn>(reinterpret_cast<tessel::AnyFn>(address));
            return deleteEx(parent, name, view, 0);
        }
        // The plain call deletes in the process's own view, which may be another key.
        if (view != 0) {
            return ERROR_PROC_NOT_FOUND;
        }
    }
    return RegDeleteKeyW(parent, name);
}

// Opens a key to delete it, in the object's view. A symbolic link is opened as itself: it
// shows no sub-keys, so a walk never follows it into its target, which may lie outside the
// tree, and its deletion removes the link.
LONG OpenToDelete(HKEY parent, const wchar_t* name, uint32_t view, HKEY* key) {
    return RegOpenKeyExW(parent, name, REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS | view, key);
}

// Deletes an opened key through its handle, which its owner closes then. The name is not
// looked up again: it may reach another key when deleted than when opened (a link's target, a
// hive's other spelling), and the empty name is the key itself.
LONG DeleteOpened(const OwnedKey& key, uint32_t view) {
    return DeleteLeafKey(key.get(), L"", view);
}

}  // namespace

LONG DeleteKeyAlone(Object object, HKEY parent, const wchar_t* name) {
    const uint32_t view = ViewFlags(StateOf(object));
    HKEY opened = nullptr;
    const LONG result = OpenToDelete(parent, name, view, &opened);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    const OwnedKey key(opened);
    return DeleteOpened(key, view);
}

LONG DeleteKeyTree(Object object, HKEY parent, const wchar_t* name) {
    const uint32_t view = ViewFlags(StateOf(object));
    HKEY opened = nullptr;
    LONG result = OpenToDelete(parent, name, view, &opened);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    const OwnedKey key(opened);
    DWORD subKeys = 0;
    DWORD longest = 0;
    result = RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subKeys, &longest, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr);
    if (result != ERROR_SUCCESS) {
        return result;
    }

    // The first failure below this key. Running out of sub-keys before the count says is no
    // failure: someone else removed them, and the key's own deletion decides.
    LONG walkFailure = ERROR_SUCCESS;
    {
        const uint32_t length = longest + 1;
        HeapOrInline<wchar_t, INLINE_NAME_UNITS> subKey(object);
        if (Failed(subKey.Reserve(length))) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        // Index 0 each time: every pass removes the sub-key that stood there.
        for (DWORD i = 0; i < subKeys && walkFailure == ERROR_SUCCESS; ++i) {
            result = ReadFirstName(subKey, [&key](wchar_t* buffer, DWORD* nameLength) {
                return RegEnumKeyExW(key.get(), 0, buffer, nameLength, nullptr, nullptr, nullptr,
                                     nullptr);
            });
            // Only the enumeration's "no more items" ends the sub-keys; the same code from
            // below a sub-key is that sub-key's failure.
            if (result == ERROR_NO_MORE_ITEMS) {
                break;
            }
            if (result == ERROR_SUCCESS) {
                result = DeleteKeyTree(object, key.get(), subKey.get());
            }
            walkFailure = result;
        }
    }

    // The key goes even after a failure below it; should it stay, the failure that kept its
    // sub-keys there is the one to report.
    result = DeleteOpened(key, view);
    return result != ERROR_SUCCESS && walkFailure != ERROR_SUCCESS ? walkFailure : result;
}

LONG DeleteKeyDirect(HKEY parent, const char* name) {
    return RegDeleteKeyA(parent, name);
}

bool DeletesDirectly() {
    return IsVersion9x(GetVersion());
}

}  // namespace win32_reg
