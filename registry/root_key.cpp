// SetRootKey: adopts an open key as the root key and records its own name as the root path.
#include "frame/host/system.h"
#include "registry/root_keys.h"

namespace win32_reg {

namespace {

// Stands for no key, as null does.
const HKEY NO_KEY = reinterpret_cast<HKEY>(~uintptr_t{0});

}  // namespace

Status SetRootKey(Object object, HKEY key, uint32_t closePrevious) {
    RegistryState* state = StateOf(object);
    ReleaseParentKey(state);
    state->lastWinError = 0;
    ReplaceRootKey(state, key == NO_KEY ? nullptr : key, closePrevious, false);

    uint32_t size = 0;
    Status status = GetKeyName(object, &size, nullptr, nullptr, 0, 0);
    if (Failed(status)) {
        return status;
    }
    if (size == 0) {
        FreeRootPath(object);
        return 0;
    }
    void* block = nullptr;
    status = tessel::SysMemRealloc(object, &block, state->rootPath, size);
    if (block == nullptr) {
        return Failed(status) ? status : ERR_NO_MEMORY;
    }
    state->rootPath = static_cast<char*>(block);
    status = GetKeyName(object, nullptr, nullptr, state->rootPath, size, 0);
    if (Failed(status)) {
        // What the block holds now is neither the old path nor the new one.
        FreeRootPath(object);
    }
    return status;
}

}  // namespace win32_reg
