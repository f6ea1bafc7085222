#include "support/process_handles.h"

#include <windows.h>

#include <winternl.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace win32_reg::test {
namespace {

// Events, mutants and semaphores that the runtime makes the first time two threads meet at a
// lock, and keeps: not the test's.
bool IsLazySyncObject(USHORT handle) {
    using QueryObject = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<QueryObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    constexpr ULONG typeInformation = 2;
    if (query == nullptr) {
        return false;
    }
    uint64_t buffer[128] = {};
    ULONG needed = 0;
    if (query(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle)), typeInformation, buffer,
              sizeof buffer, &needed) != 0) {
        return false;
    }
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer);
    const std::wstring_view type(name->Buffer, name->Length / sizeof(wchar_t));
    return type == L"Event" || type == L"Mutant" || type == L"Semaphore" || type == L"KeyedEvent";
}

}  // namespace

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
    constexpr ULONG handleList = 16;
    constexpr LONG lengthMismatch = static_cast<LONG>(0xC0000004);
    if (query == nullptr) {
        return -1;
    }
    std::vector<uint64_t> buffer(1 << 15);
    for (;;) {
        ULONG needed = 0;
        const auto bytes = static_cast<ULONG>(buffer.size() * sizeof(uint64_t));
        const LONG status = query(handleList, buffer.data(), bytes, &needed);
        if (status == lengthMismatch) {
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
        count += list->entries[i].process == self && !IsLazySyncObject(list->entries[i].handle);
    }
    return count;
}

}  // namespace win32_reg::test
