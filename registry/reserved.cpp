// The two reserved positions of the method table.
#include "registry/methods.h"

namespace win32_reg {

Status OpenKeyReserved(Object object, HKEY* outKey) {
    StateOf(object)->lastWinError = 0;
    if (outKey != nullptr) {
        *outKey = nullptr;
    }
    return ERR_NOT_IMPLEMENTED;
}

Status ReservedNoOp(Object) {
    return 0;
}

}  // namespace win32_reg
