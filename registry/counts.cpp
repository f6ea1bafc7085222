// GetKeyCount and GetValueCount: one RegQueryInfoKeyA call asking for a single number.
#include "registry/methods.h"

namespace win32_reg {

Status GetKeyCount(Object object, uint32_t* outCount, HKEY key) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    Status status = ResolveKey(state, &key);
    if (Failed(status)) {
        return status;
    }
    LONG result =
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, reinterpret_cast<DWORD*>(outCount),
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    state->lastWinError = result;
    return MapWinError(static_cast<uint32_t>(result));
}

Status GetValueCount(Object object, uint32_t* outCount, HKEY key) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    Status status = ResolveKey(state, &key);
    if (Failed(status)) {
        return status;
    }
    LONG result =
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         reinterpret_cast<DWORD*>(outCount), nullptr, nullptr, nullptr, nullptr);
    state->lastWinError = result;
    return MapWinError(static_cast<uint32_t>(result));
}

}  // namespace win32_reg
