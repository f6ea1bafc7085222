// OpenKey opens or creates a sub-key by name, OpenKeyByIndex opens one by its index. The keys
// they hand out are the caller's, to close with CloseKey.
#include "registry/enum_names.h"
#include "registry/name_limit.h"
#include "registry/root_keys.h"
#include "registry/store_result.h"
#include "frame/win_error.h"

namespace win32_reg {

namespace {

// What both opens do first: reset the last error, null the out key until a key is handed
// out, and resolve the parent.
Status BeginOpen(RegistryState* state, HKEY* outKey, HKEY* parent) {
    state->lastWinError = 0;
    if (outKey != nullptr) {
        *outKey = nullptr;
    }
    return ResolveKey(state, parent);
}

// Hands the key to the caller, or closes it again when the caller gave nowhere to put it.
void HandOut(HKEY* outKey, HKEY key) {
    if (outKey != nullptr) {
        *outKey = key;
    } else {
        RegCloseKey(key);
    }
}

}  // namespace

Status OpenKey(Object object, HKEY* outKey, HKEY parent, const char* name, uint32_t create) {
    RegistryState* state = StateOf(object);
    const uint32_t view = ViewFlags(state);
    Status status = BeginOpen(state, outKey, &parent);
    if (Failed(status)) {
        return status;
    }
    if (NameTooLong(name)) {
        return ERR_BAD_PARAMETER;
    }
    const char* subKey = name != nullptr ? name : "";
    HKEY key = nullptr;
    DWORD disposition = 0;
    LONG result;
    if (state->readOnly != 0) {
        result = RegOpenKeyExA(parent, subKey, 0, KEY_READ | view, &key);
    } else if (create != 0) {
        char emptyClass[] = "";
        result = RegCreateKeyExA(parent, subKey, 0, emptyClass, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS | view, nullptr, &key, &disposition);
    } else {
        result = RegOpenKeyExA(parent, subKey, 0, KEY_ALL_ACCESS | view, &key);
        if (MapWinError(static_cast<uint32_t>(result)) == ERR_ACCESS_DENIED) {
            result = RegOpenKeyExA(parent, subKey, 0, KEY_READ | view, &key);
        }
    }
    status = StoreResult(state->lastWinError, result);
    if (Failed(status)) {
        return status;
    }
    HandOut(outKey, key);
    return disposition == REG_CREATED_NEW_KEY ? WARN_KEY_CREATED : 0;
}

// The close-parent flag applies to keys the caller owns: a null parent stands for the root
// key, which stays open, as does any other key the object closes itself.
Status OpenKeyByIndex(Object object, HKEY* outKey, HKEY parent, uint32_t index,
                      uint32_t closeParent) {
    RegistryState* state = StateOf(object);
    const uint32_t view = ViewFlags(state);
    Status status = BeginOpen(state, outKey, &parent);
    if (Failed(status)) {
        return status;
    }
    char name[NAME_BUFFER_SIZE];
    status = EnumKeyName(object, parent, index, name, NAME_BUFFER_SIZE, nullptr);
    if (Failed(status)) {
        return status;
    }
    HKEY key = nullptr;
    status = StoreResult(state->lastWinError,
                         RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS | view, &key));
    if (Failed(status)) {
        return status;
    }
    if (closeParent != 0 && !IsObjectKey(state, parent)) {
        status = StoreResult(state->lastWinError, RegCloseKey(parent));
    }
    HandOut(outKey, key);
    return status;
}

}  // namespace win32_reg
