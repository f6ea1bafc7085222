// Creation defaults, becoming ready and closing.
#include "frame/trace.h"
#include "registry/methods.h"
#include "registry/root_keys.h"
#include "registry/store_result.h"

namespace win32_reg {

// readOnly starts at 1, so unless it is cleared, OnReady opens rootPath without creating it and
// OpenKey asks for read access alone.
Status OnCreate(Object object) {
    RegistryState* state = StateOf(object);
    state->readOnly = 1;
    state->emptyNameAnyType = 0;
    return 0;
}

Status OnReady(Object object) {
    RegistryState* state = StateOf(object);
    if (state->rootPath != nullptr) {
        const uint32_t view = ViewFlags(state);
        HKEY key = nullptr;
        LONG result;
        if (state->readOnly != 0) {
            result = RegOpenKeyExA(state->parentKey, state->rootPath, 0, KEY_READ | view, &key);
        } else {
            char emptyClass[] = "";
            result = RegCreateKeyExA(state->parentKey, state->rootPath, 0, emptyClass,
                                     REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | view, nullptr, &key,
                                     nullptr);
        }
        const Status status = StoreResult(state->lastWinError, result);
        if (Failed(status)) {
            // rootKey keeps what it held: a failed call hands out no key.
            Trace(object, TRACE_FAILURE, "reg\tFailed to open key %s, error %terr (werr %i)",
                  state->rootPath, status, static_cast<int>(result));
            return status;
        }
        // A root key that SetRootStr opened before is the object's to close, and so is the key
        // an earlier Ready opened.
        ReplaceRootKey(state, key, static_cast<uint32_t>(state->ownsRootKey), false);
        if (state->readyKey != nullptr && state->readyKey != key) {
            RegCloseKey(state->readyKey);
        }
        state->readyKey = key;
    }
    if (state->clean != 0) {
        return Clean(object);
    }
    return 0;
}

Status OnClose(Object object) {
    RegistryState* state = StateOf(object);
    if (state->readyKey != nullptr) {
        RegCloseKey(state->readyKey);
        // When both fields hold the same handle, clearing rootKey here keeps the next block from
        // closing it a second time.
        if (state->rootKey == state->readyKey) {
            state->rootKey = nullptr;
        }
        state->readyKey = nullptr;
    }
    if (state->ownsRootKey != 0 && state->rootKey != nullptr) {
        RegCloseKey(state->rootKey);
        state->rootKey = nullptr;
    }
    state->ownsRootKey = 0;
    FreeRootPath(object);
    ReleaseParentKey(state);
    return 0;
}

}  // namespace win32_reg
