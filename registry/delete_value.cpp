// DeleteValue and DeleteValueByIndex remove one value of a key.
#include "registry/delete_frame.h"
#include "registry/name_limit.h"

namespace win32_reg {

// A null name is the key's default value, as the registry takes it; a name longer than the
// registry holds is refused.
Status DeleteValue(Object object, HKEY key, const char* name) {
    RegistryState* state = StateOf(object);
    Status status = BeginDelete(state, &key);
    if (Failed(status)) {
        return status;
    }
    if (NameTooLong(name)) {
        return ERR_BAD_PARAMETER;
    }
    return StoreResult(state->lastWinError, RegDeleteValueA(key, name));
}

Status DeleteValueByIndex(Object object, HKEY key, uint32_t index) {
    return DeleteByIndex(
        object, key, index, EnumValueName, [object](HKEY parent, const char* name) {
            return StoreResult(StateOf(object)->lastWinError, RegDeleteValueA(parent, name));
        });
}

}  // namespace win32_reg
