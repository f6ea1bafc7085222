#include "registry/root_keys.h"

#include "frame/host/system.h"

namespace win32_reg {

void FreeRootPath(Object object) {
    RegistryState* state = StateOf(object);
    if (state->rootPath != nullptr) {
        tessel::SysMemFree(object, state->rootPath);
        state->rootPath = nullptr;
    }
}

void ReleaseParentKeyUnless(RegistryState* state, HKEY replacement) {
    if (state->ownsParentKey != 0 && state->parentKey != nullptr &&
        state->parentKey != replacement) {
        RegCloseKey(state->parentKey);
    }
}

void ReleaseParentKey(RegistryState* state) {
    ReleaseParentKeyUnless(state, nullptr);
    state->parentKey = nullptr;
    state->ownsParentKey = 0;
}

}  // namespace win32_reg
