/*
 * Finds out at run time what the system and the host offer and records it in the module state.
 * ProbePlatform calls through the GetPlatformLevel import, so the import table has to be filled
 * first, or viewFlagsUsable stays 0.
 */
#include "frame/platform.h"

#include <windows.h>

#include "frame/imports.h"
#include "frame/module_state.h"

namespace win32_reg {

namespace {

using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE process, BOOL* wow64);

constexpr uint32_t MIN_LEVEL_FOR_VIEWS = 4;

// Null when the module is not already loaded or lacks the export: GetModuleHandleA loads nothing.
template <class Fn>
Fn LookUp(const char* module, const char* name) {
    HMODULE handle = GetModuleHandleA(module);
    FARPROC address = handle != nullptr ? GetProcAddress(handle, name) : nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<tessel::AnyFn>(address));
}

}  // namespace

bool IsVersion9x(uint32_t version) {
    return (version & 0x80000000u) != 0;
}

int32_t GetOsFamily() {
    int32_t family = osFamily.load(std::memory_order_relaxed);
    // Neither family constant is 0, so 0 can stand for not asked yet.
    if (family == 0) {
        family = IsVersion9x(GetVersion()) ? OS_FAMILY_9X : OS_FAMILY_NT;
        osFamily.store(family, std::memory_order_relaxed);
    }
    return family;
}

void ProbePlatform() {
    queryKeyFunction = LookUp<QueryKeyFn>("NTDLL.DLL", "ZwQueryKey");
    isWow64Process = 0;
    viewFlagsUsable = 0;

    auto isWow64 = LookUp<IsWow64ProcessFn>("kernel32.dll", "IsWow64Process");
    // A missing export or a failed call counts as not WOW64.
    if (isWow64 != nullptr && !isWow64(GetCurrentProcess(), &isWow64Process)) {
        isWow64Process = 0;
    }

    if (GetPlatformLevel != nullptr && GetPlatformLevel() >= MIN_LEVEL_FOR_VIEWS) {
        viewFlagsUsable = 1;
    }
}

}  // namespace win32_reg
