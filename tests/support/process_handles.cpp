#include "support/process_handles.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace win32_reg::test {

long OwnHandles() {
    struct Entry {
        ULONG process;
        BYTE type;
        BYTE flags;
        USHORT handle;
        void* object;
        ACCESS_MASK access;
    };
    struct List {
        ULONG count;
        Entry entries[1];
    };
    using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    constexpr ULONG kHandleList = 16;
    constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
    if (query == nullptr) {
        return -1;
    }
    std::vector<uint64_t> buffer(1 << 15);
    for (;;) {
        ULONG needed = 0;
        const auto bytes = static_cast<ULONG>(buffer.size() * sizeof(uint64_t));
        const LONG status = query(kHandleList, buffer.data(), bytes, &needed);
        if (status == kLengthMismatch) {
            buffer.resize(2 * buffer.size() + needed / sizeof(uint64_t));
            continue;
        }
        if (status != 0) {
            return -1;
        }
        break;
    }
    const auto* list = reinterpret_cast<const List*>(buffer.data());
    const DWORD self = GetCurrentProcessId();
    long count = 0;
    for (ULONG i = 0; i < list->count; ++i) {
        count += list->entries[i].process == self ? 1 : 0;
    }
    return count;
}

}  // namespace win32_reg::test
