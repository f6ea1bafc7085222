#include "registry/root_keys.h"
#include "registry/store_result.h"

namespace win32_reg {

// A null key stands for the root key, which belongs to the object, as does the key it opened
// when it became ready: closing either through here would leave the object working on, or
// closing again, a closed handle. Such a call is refused and the key stays open.
Status CloseKey(Object object, HKEY key) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    Status status = ResolveKey(state, &key);
    if (Failed(status)) {
        return status;
    }
    if (IsObjectKey(state, key)) {
        return ERR_BAD_PARAMETER;
    }
    return StoreResult(state->lastWinError, RegCloseKey(key));
}

}  // namespace win32_reg
