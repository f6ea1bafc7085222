// DeleteKey removes a sub-key with everything below it; DeleteKeyByIndex removes one that
// has no sub-keys of its own.
#include "registry/delete_frame.h"
#include "registry/key_deleter.h"
#include "registry/name_limit.h"

namespace win32_reg {

// A null name is refused: the tree walk would open the key itself for it and empty it,
// and only then would the registry refuse to delete a key without a name. So is a name
// longer than the registry holds, which the walk would open cut short.
Status DeleteKey(Object object, HKEY key, const char* name) {
    RegistryState* state = StateOf(object);
    Status status = BeginDelete(state, &key);
    if (Failed(status)) {
        return status;
    }
    if (name == nullptr || NameTooLong(name)) {
        return ERR_BAD_PARAMETER;
    }
    return FinishDelete(state, ChooseKeyDeleter()(object, key, name));
}

// One registry call on both families, without view flags: on the NT family a sub-key that has
// sub-keys of its own stays, and the registry's refusal is the result.
Status DeleteKeyByIndex(Object object, HKEY key, uint32_t index) {
    return DeleteByIndex(object, key, index, EnumKeyName, RegDeleteKeyA);
}

}  // namespace win32_reg
