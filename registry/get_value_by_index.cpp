// GetValueByIndex: GetValue on the name of the value at a position in the key's value list.
#include "registry/enum_names.h"

namespace win32_reg {

Status GetValueByIndex(Object object, uint32_t* sizeOut, HKEY key, uint32_t index,
                       uint32_t* valueType, void* target, uint32_t capacity) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    Status status = ResolveKey(state, &key);
    if (!Failed(status)) {
        char name[NAME_BUFFER_SIZE];
        uint32_t nameSize = 0;
        status = EnumValueName(object, key, index, name, NAME_BUFFER_SIZE, &nameSize);
        if (!Failed(status)) {
            return GetValue(object, sizeOut, key, name, valueType, target, capacity);
        }
    }
    if (sizeOut != nullptr) {
        *sizeOut = 0;
    }
    return status;
}

}  // namespace win32_reg
