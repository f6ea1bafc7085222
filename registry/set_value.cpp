// Not built yet: writing values.
#include "registry/methods.h"

namespace win32_reg {

Status SetValue(Object object, HKEY, const char*, uint32_t, const void*, uint32_t) {
    StateOf(object)->lastWinError = 0;
    return ERR_NOT_IMPLEMENTED;
}

Status SetValueByIndex(Object object, HKEY, uint32_t, uint32_t, const void*, uint32_t, uint32_t) {
    StateOf(object)->lastWinError = 0;
    return ERR_NOT_IMPLEMENTED;
}

}  // namespace win32_reg
