// RegistryState: the data record of one Registry object. The host hands it over zeroed.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "frame/host/object.h"

namespace win32_reg {

struct RegistryState {
    int32_t readOnly;
    HKEY rootKey;
    HKEY readyKey;
    char* rootPath;  // on the object's host heap, or null
    HKEY parentKey;
    int32_t ownsParentKey;
    uint32_t clean;
    int32_t lastWinError;
    HKEY lastEnumKey;
    uint32_t lastEnumIndex;
    int32_t flag2001;
    int32_t wow64Key64;
    int32_t wow64Key32;
    int32_t emptyNameAnyType;
    // rootKey was opened by SetRootStr and is closed by the object: when it is replaced with
    // the close-previous flag, or at OnClose. It sits in what was the record's tail padding.
    int32_t ownsRootKey;
};

static_assert(sizeof(RegistryState) == 88);

inline RegistryState* StateOf(tessel::Object object) {
    return static_cast<RegistryState*>(object->data);
}

}  // namespace win32_reg
