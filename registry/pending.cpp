// Methods whose work is not built yet answer ERR_NOT_IMPLEMENTED, having reset
// lastWinError as every method does. Each moves to its own file when it is built.
#include "registry/methods.h"

namespace win32_reg {

namespace {

Status NotBuiltYet(Object object) {
    StateOf(object)->lastWinError = 0;
    return ERR_NOT_IMPLEMENTED;
}

}  // namespace

Status CopyKey(Object object) {
    return NotBuiltYet(object);
}
Status CopyKeyByName(Object object) {
    return NotBuiltYet(object);
}

}  // namespace win32_reg
