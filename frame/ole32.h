// ole32's GUID functions, bound on the first call that needs them. Only generated value names
// use them, and loading ole32 (which loads user32) costs every process that loads the module
// some hundreds of wineserver requests under Wine.
#pragma once

#include <objbase.h>

#include <cstdint>

namespace win32_reg {

struct Ole32Functions {
    HRESULT(WINAPI* coCreateGuid)(GUID* guid) = nullptr;
    HRESULT(WINAPI* stringFromClsid)(REFCLSID id, LPOLESTR* text) = nullptr;
    void(WINAPI* coTaskMemFree)(LPVOID block) = nullptr;
};

// The functions, loading ole32 the first time (for the life of the process); false when it or
// one of them cannot be had, with winError the Windows error of the step that failed.
bool BindOle32(Ole32Functions& out, uint32_t& winError);

}  // namespace win32_reg
