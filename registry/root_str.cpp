// SetRootStr: parses a root path as the PROP_ROOT_POINT setter does and opens the key at once,
// with full access, never creating it; a relative path opens below the current root key.
#include <cstring>

#include "frame/host/system.h"
#include "registry/root_keys.h"
#include "registry/root_path.h"
#include "registry/store_result.h"

namespace win32_reg {

Status SetRootStr(Object object, const char* path, uint32_t closePrevious) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    if (path == nullptr || path[0] == '\0') {
        FreeRootPath(object);
        ReplaceRootKey(state, nullptr, closePrevious, false);
        return 0;
    }
    const size_t length = std::strlen(path);
    const auto limit =
        length < UINT32_MAX ? static_cast<uint32_t>(length + 1) : static_cast<uint32_t>(UINT32_MAX);
    ParsedRootPath parsed;
    Status status =
        ParseRootPath(object, path, limit,
                      "reg\tRegistry_PROP_set_root_str RegPath: %s RegHandle: %08x", &parsed);
    if (Failed(status)) {
        return status;
    }

    // Whether a key that cannot be opened fails the call, or is only recorded for OnReady.
    const int32_t strict = tessel::SysGetBoolProperty(object, tessel::PROP_HOST_STRICT_OPEN);
    const REGSAM access = KEY_ALL_ACCESS | ViewFlags(state);
    HKEY key = nullptr;
    LONG result = parsed.absolute
                      ? RegOpenKeyExA(parsed.parentKey, parsed.path, 0, access, &key)
                      : RegOpenKeyExA(state->rootKey, parsed.remainder, 0, access, &key);
    status = StoreResult(state->lastWinError, result);
    if (Failed(status)) {
        key = nullptr;
        if (strict != 0) {
            DiscardRootPath(object, &parsed);
            return status;
        }
    }
    CommitRootPath(object, &parsed);
    ReplaceRootKey(state, key, closePrevious, key != nullptr);
    return 0;
}

}  // namespace win32_reg
