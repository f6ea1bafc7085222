// What every deleting method does first, and the by-index deletions.
#pragma once

#include "registry/enum_names.h"
#include "registry/store_result.h"

namespace win32_reg {

// Resets the last error, refuses on a read-only object before anything else, resolves the key.
inline Status BeginDelete(RegistryState* state, HKEY* key) {
    state->lastWinError = 0;
    if (state->readOnly != 0) {
        return ERR_READ_ONLY;
    }
    return ResolveKey(state, key);
}

// The by-index deletions: the name at the index from the enumerator (its failure returned
// unchanged, with nothing deleted), then `remove(key, name)`, which removes the entry of that
// name and returns the status. The enumerator's names name their own entries, so the entry at
// the index goes or none does.
template <class Remove>
Status DeleteByIndex(Object object, HKEY key, uint32_t index,
                     Status (*enumerate)(Object, HKEY, uint32_t, char*, uint32_t, uint32_t*),
                     Remove remove) {
    Status status = BeginDelete(StateOf(object), &key);
    if (Failed(status)) {
        return status;
    }
    char name[NAME_BUFFER_SIZE];
    status = enumerate(object, key, index, name, NAME_BUFFER_SIZE, nullptr);
    if (Failed(status)) {
        return status;
    }
    return remove(key, name);
}

}  // namespace win32_reg
