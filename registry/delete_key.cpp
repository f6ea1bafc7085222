// DeleteKey removes a sub-key with everything below it; DeleteKeyByIndex removes one that
// has no sub-keys of its own.
#include "registry/delete_frame.h"
#include "registry/key_deleter.h"
#include "registry/name_limit.h"
#include "registry/root_keys.h"
#include "registry/wide_name.h"

namespace win32_reg {

// A null name is refused: the tree walk would open the key itself for it and empty it,
// and only then would the registry refuse to delete a key without a name. So is the empty
// name on a predefined hive, which the registry never deletes, and a name longer than the
// registry holds, which the walk would open cut short. The empty name on any other key
// removes that key with its tree.
Status DeleteKey(Object object, HKEY key, const char* name) {
    RegistryState* state = StateOf(object);
    Status status = BeginDelete(state, &key);
    if (Failed(status)) {
        return status;
    }
    if (name == nullptr || NameTooLong(name) || (name[0] == '\0' && IsPredefinedHive(key))) {
        return ERR_BAD_PARAMETER;
    }
    if (DeletesDirectly()) {
        return StoreResult(state->lastWinError, DeleteKeyDirect(key, name));
    }
    WideName wideName(object);
    status = wideName.Convert(name);
    if (Failed(status)) {
        return status;
    }
    return StoreResult(state->lastWinError, DeleteKeyTree(object, key, wideName.get()));
}

// One registry call on both families, without view flags: on the NT family a sub-key that has
// sub-keys of its own stays, and the registry's refusal is the result.
Status DeleteKeyByIndex(Object object, HKEY key, uint32_t index) {
    return DeleteByIndex(object, key, index, EnumKeyName, RegDeleteKeyA);
}

}  // namespace win32_reg
