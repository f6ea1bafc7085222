#include "frame/module_state.h"
#include "frame/platform.h"
#include "registry/first_name.h"
#include "registry/key_deleter.h"
#include "util/heap_or_inline.h"

namespace win32_reg {

namespace {

using RegDeleteKeyExWFn = LONG(WINAPI*)(HKEY key, const wchar_t* name, REGSAM view, DWORD reserved);

// Sub-key names of up to 49 characters are read inline.
constexpr uint32_t INLINE_NAME_UNITS = 50;

}  // namespace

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

LONG DeleteKeyTree(Object object, HKEY parent, const wchar_t* name) {
    const uint32_t view = ViewFlags(StateOf(object));
    HKEY key = nullptr;
    // A symbolic link is opened as itself: it shows no sub-keys, so the walk never follows it
    // into its target, which may lie outside the tree.
    LONG result = RegOpenKeyExW(parent, name, REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS | view, &key);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    DWORD subKeys = 0;
    DWORD longest = 0;
    result = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &longest, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr);
    if (result != ERROR_SUCCESS) {
        RegCloseKey(key);
        return result;
    }

    // The first failure below this key. Running out of sub-keys before the count says is no
    // failure: someone else removed them, and the key's own deletion decides.
    LONG walkFailure = ERROR_SUCCESS;
    {
        const uint32_t length = longest + 1;
        HeapOrInline<wchar_t, INLINE_NAME_UNITS> subKey(object);
        if (Failed(subKey.Reserve(length))) {
            RegCloseKey(key);
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        // Index 0 each time: every pass removes the sub-key that stood there.
        for (DWORD i = 0; i < subKeys && walkFailure == ERROR_SUCCESS; ++i) {
            result = ReadFirstName(subKey, [key](wchar_t* buffer, DWORD* nameLength) {
                return RegEnumKeyExW(key, 0, buffer, nameLength, nullptr, nullptr, nullptr,
                                     nullptr);
            });
            // Only the enumeration's "no more items" ends the sub-keys; the same code from
            // below a sub-key is that sub-key's failure.
            if (result == ERROR_NO_MORE_ITEMS) {
                break;
            }
            if (result == ERROR_SUCCESS) {
                result = DeleteKeyTree(object, key, subKey.get());
            }
            walkFailure = result;
        }
    }

    // The key goes even after a failure below it; should it stay, the failure that kept its
    // sub-keys there is the one to report. It goes through the handle the walk opened, not
    // by its name again: a name may reach another key when deleted than when opened (the
    // target of a link, a hive's other spelling), and the empty name is the key itself.
    result = DeleteLeafKey(key, L"", view);
    RegCloseKey(key);
    return result != ERROR_SUCCESS && walkFailure != ERROR_SUCCESS ? walkFailure : result;
}

LONG DeleteKeyDirect(HKEY parent, const char* name) {
    return RegDeleteKeyA(parent, name);
}

bool DeletesDirectly() {
    return IsVersion9x(GetVersion());
}

}  // namespace win32_reg
