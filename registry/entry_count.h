// The number of sub-keys or values of a key, in one RegQueryInfoKeyA call that asks for
// nothing else.
#pragma once

#include <windows.h>

namespace win32_reg {

enum class Entries { SubKeys, Values };

inline LONG QueryEntryCount(HKEY key, Entries entries, DWORD* count) {
    return RegQueryInfoKeyA(
        key, nullptr, nullptr, nullptr, entries == Entries::SubKeys ? count : nullptr, nullptr,
        nullptr, entries == Entries::Values ? count : nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace win32_reg
