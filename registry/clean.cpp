// Clean: empties the root key and leaves the key itself in place.
#include "registry/methods.h"

namespace win32_reg {

Status Clean(Object object) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    if (state->readOnly != 0) {
        return ERR_READ_ONLY;
    }
    if (state->rootKey == nullptr) {
        return ERR_KEY_NOT_OPEN;
    }
    // The wipe itself arrives with deletion of key trees.
    return ERR_NOT_IMPLEMENTED;
}

}  // namespace win32_reg
