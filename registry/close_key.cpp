#include "registry/methods.h"

namespace win32_reg {

// A null key stands for the root key, which belongs to the object: closing it through here
// would leave the object working on a closed handle, so that call is refused and the root
// key stays open.
Status CloseKey(Object object, HKEY key) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    if (key == nullptr && state->rootKey != nullptr) {
        return ERR_BAD_PARAMETER;
    }
    Status status = ResolveKey(state, &key);
    if (Failed(status)) {
        return status;
    }
    LONG result = RegCloseKey(key);
    state->lastWinError = result;
    return MapWinError(static_cast<uint32_t>(result));
}

}  // namespace win32_reg
