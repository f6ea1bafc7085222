// GetValueNameByIndex: the name of a value by its index.
#include "registry/enum_names.h"

namespace win32_reg {

Status GetValueNameByIndex(Object object, uint32_t* outSize, HKEY key, uint32_t index, char* buffer,
                           uint32_t bufferSize) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    Status status = ResolveKey(state, &key);
    if (Failed(status)) {
        return status;
    }
    return EnumValueName(object, key, index, buffer, bufferSize, outSize);
}

}  // namespace win32_reg
