/*
 * Resolves three ole32 exports at run time and caches their addresses in process-wide atomics.
 * BindOle32 tries the cached set first; only when an address is missing does it load the library,
 * look up the names in turn and read the set back.
 */
#include "frame/ole32.h"

#include <atomic>

#include "frame/host/object.h"

namespace win32_reg {

namespace {

// Threads that race to bind store the same addresses.
std::atomic<decltype(Ole32Functions::coCreateGuid)> coCreateGuid{nullptr};
std::atomic<decltype(Ole32Functions::stringFromClsid)> stringFromClsid{nullptr};
std::atomic<decltype(Ole32Functions::coTaskMemFree)> coTaskMemFree{nullptr};

template <class Fn>
bool LookUp(HMODULE module, const char* name, std::atomic<Fn>& out, uint32_t& winError) {
    FARPROC address = GetProcAddress(module, name);
    if (address == nullptr) {
        winError = GetLastError();
        return false;
    }
    out.store(reinterpret_cast<Fn>(reinterpret_cast<tessel::AnyFn>(address)),
              std::memory_order_release);
    return true;
}

bool Load(Ole32Functions& out) {
    out.coCreateGuid = coCreateGuid.load(std::memory_order_acquire);
    out.stringFromClsid = stringFromClsid.load(std::memory_order_acquire);
    out.coTaskMemFree = coTaskMemFree.load(std::memory_order_acquire);
    // One null means a bind not yet complete, so a partly filled out must not be used.
    return out.coCreateGuid != nullptr && out.stringFromClsid != nullptr &&
           out.coTaskMemFree != nullptr;
}

}  // namespace

bool BindOle32(Ole32Functions& out, uint32_t& winError) {
    winError = 0;
    if (Load(out)) {
        return true;
    }
    // No FreeLibrary follows, because the cached addresses are valid only while ole32 stays
    // loaded.
    HMODULE ole32 = LoadLibraryA("ole32.dll");
    if (ole32 == nullptr) {
        winError = GetLastError();
        return false;
    }
    // Stops at the first missing name; addresses already stored stay, and the next call repeats
    // the lookups.
    if (!LookUp(ole32, "CoCreateGuid", coCreateGuid, winError) ||
        !LookUp(ole32, "StringFromCLSID", stringFromClsid, winError) ||
        !LookUp(ole32, "CoTaskMemFree", coTaskMemFree, winError)) {
        return false;
    }
    return Load(out);
}

}  // namespace win32_reg
