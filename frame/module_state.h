// Module-wide state. The entry point writes it during the load call; everything else only
// reads it, except the two caches (traceFunction, osFamily) filled on first use, which are
// atomic: several threads may fill them at once, each with the same answer.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "frame/host/root.h"

namespace win32_reg {

// ZwQueryKey of ntdll.
using QueryKeyFn = LONG(NTAPI*)(HANDLE key, int informationClass, void* information, ULONG length,
                                ULONG* resultLength);

extern tessel::Object rootObject;
// The host's trace function (a tessel::TraceVFn), null until resolved.
extern std::atomic<void*> traceFunction;
extern QueryKeyFn queryKeyFunction;
extern BOOL isWow64Process;
extern int32_t viewFlagsUsable;
extern std::atomic<int32_t> osFamily;

}  // namespace win32_reg
