// DeleteKey removes a sub-key with everything below it; DeleteKeyByIndex removes one that
// has no sub-keys of its own.
#include "registry/delete_frame.h"
#include "registry/key_deleter.h"
#include "registry/name_limit.h"
#include "registry/root_keys.h"
#include "registry/wide_name.h"

namespace win32_reg {

namespace {

// A null name is refused: the tree walk would open the key itself for it and empty it,
// and only then would the registry refuse to delete a key without a name. So is a name
// longer than the registry holds, which the walk would open cut short. On a predefined hive
// the empty name is refused, since the registry never deletes a hive, and so is a leading
// backslash: the registry forgives one on the classes hive when it opens a key ("\" opens
// the hive itself) but not when it deletes one, so the walk would empty one key and the
// deletion miss it. The empty name on any other key removes that key with its tree.
bool NamesOneDeletableKey(HKEY key, const char* name) {
    if (name == nullptr || NameTooLong(name)) {
        return false;
    }
    return !IsPredefinedHive(key) || (name[0] != '\0' && name[0] != '\\');
}

}  // namespace

Status DeleteKey(Object object, HKEY key, const char* name) {
    RegistryState* state = StateOf(object);
    Status status = BeginDelete(state, &key);
    if (Failed(status)) {
        return status;
    }
    if (!NamesOneDeletableKey(key, name)) {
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

// On the NT family the sub-key is opened and deleted through its handle, as the tree walk
// deletes each key: in the object's view, a link as a link. A sub-key that has sub-keys of its
// own stays, and the registry's refusal is the result. The 9x family makes one call.
Status DeleteKeyByIndex(Object object, HKEY key, uint32_t index) {
    return DeleteByIndex(object, key, index, EnumKeyName, [object](HKEY parent, const char* name) {
        RegistryState* state = StateOf(object);
        if (DeletesDirectly()) {
            return StoreResult(state->lastWinError, DeleteKeyDirect(parent, name));
        }
        WideName wideName(object);
        const Status status = wideName.Convert(name);
        if (Failed(status)) {
            return status;
        }
        return StoreResult(state->lastWinError, DeleteKeyAlone(object, parent, wideName.get()));
    });
}

}  // namespace win32_reg
