// Not built yet: reading values.
#include "registry/methods.h"

namespace win32_reg {

Status GetValue(Object object, uint32_t*, HKEY, const char*, uint32_t*, void*, uint32_t) {
    StateOf(object)->lastWinError = 0;
    return ERR_NOT_IMPLEMENTED;
}

Status GetValueByIndex(Object object, uint32_t*, HKEY, uint32_t, uint32_t*, void*, uint32_t) {
    StateOf(object)->lastWinError = 0;
    return ERR_NOT_IMPLEMENTED;
}

}  // namespace win32_reg
