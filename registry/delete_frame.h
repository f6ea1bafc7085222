// What every deleting method does first and last.
#pragma once

#include "registry/methods.h"

namespace win32_reg {

// Resets the last error, refuses on a read-only object before anything else, resolves the key.
inline Status BeginDelete(RegistryState* state, HKEY* key) {
    state->lastWinError = 0;
    if (state->readOnly != 0) {
        return ERR_READ_ONLY;
    }
    return ResolveKey(state, key);
}

// Records the registry's answer and maps it.
inline Status FinishDelete(RegistryState* state, LONG result) {
    state->lastWinError = result;
    return MapWinError(static_cast<uint32_t>(result));
}

}  // namespace win32_reg
