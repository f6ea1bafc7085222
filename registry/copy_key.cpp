// CopyKey and CopyKeyByName: copy a key with its whole tree from this object into another
// Registry object.
#include "frame/host/system.h"
#include "registry/interface.h"
#include "registry/methods.h"

namespace win32_reg {

namespace {

// The destination is called through its method table, so it must be a live Registry object.
Status CheckDestination(Object source, Object destination) {
    if (destination == nullptr) {
        return ERR_BAD_PARAMETER;
    }
    Status status = tessel::SysCheckInterface(source, destination, IID_REGISTRY, 0);
    return Failed(status) ? status : 0;
}

}  // namespace

// The destination key is passed on as given: the destination's own methods resolve it, so
// null stands for the destination's root key.
Status CopyKey(Object source, HKEY sourceKey, Object destination, HKEY destinationKey) {
    RegistryState* state = StateOf(source);
    state->lastWinError = 0;
    Status status = CheckDestination(source, destination);
    if (Failed(status)) {
        return status;
    }
    status = ResolveKey(state, &sourceKey);
    if (Failed(status)) {
        return status;
    }
    return CopyKeyTree(source, sourceKey, destination, destinationKey);
}

// The named sub-key's contents go into the destination's root key itself.
Status CopyKeyByName(Object source, const char* name, Object destination) {
    StateOf(source)->lastWinError = 0;
    Status status = CheckDestination(source, destination);
    if (Failed(status)) {
        return status;
    }
    HKEY subKey = nullptr;
    status = OpenKey(source, &subKey, nullptr, name, 0);
    if (Failed(status)) {
        return status;
    }
    status = CopyKeyTree(source, subKey, destination, nullptr);
    // The close tidies up; after a failure the last error keeps the failure's code.
    const int32_t failure = StateOf(source)->lastWinError;
    CloseKey(source, subKey);
    if (Failed(status)) {
        StateOf(source)->lastWinError = failure;
    }
    return status;
}

}  // namespace win32_reg
