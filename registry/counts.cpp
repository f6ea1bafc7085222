// GetKeyCount and GetValueCount: one RegQueryInfoKeyA call asking for a single number,
// written straight into the caller's count.
#include "registry/entry_count.h"
#include "registry/methods.h"

namespace win32_reg {

namespace {

Status QueryCount(Object object, uint32_t* outCount, HKEY key, Entries entries) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    Status status = ResolveKey(state, &key);
    if (Failed(status)) {
        return status;
    }
    LONG result = QueryEntryCount(key, entries, reinterpret_cast<DWORD*>(outCount));
    state->lastWinError = result;
    return MapWinError(static_cast<uint32_t>(result));
}

}  // namespace

Status GetKeyCount(Object object, uint32_t* outCount, HKEY key) {
    return QueryCount(object, outCount, key, Entries::SubKeys);
}

Status GetValueCount(Object object, uint32_t* outCount, HKEY key) {
    return QueryCount(object, outCount, key, Entries::Values);
}

}  // namespace win32_reg
