// GetKeyCount and GetValueCount: one RegQueryInfoKeyA call asking for a single number,
// written straight into the caller's count.
#include "registry/entry_count.h"
#include "registry/methods.h"
#include "registry/store_result.h"

namespace win32_reg {

namespace {

Status QueryCount(Object object, uint32_t* outCount, HKEY key, Entries entries) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    Status status = ResolveKey(state, &key);
    if (Failed(status)) {
        return status;
    }
    return StoreResult(state->lastWinError,
                       QueryEntryCount(key, entries, reinterpret_cast<DWORD*>(outCount)));
}

}  // namespace

Status GetKeyCount(Object object, uint32_t* outCount, HKEY key) {
    return QueryCount(object, outCount, key, Entries::SubKeys);
}

Status GetValueCount(Object object, uint32_t* outCount, HKEY key) {
    return QueryCount(object, outCount, key, Entries::Values);
}

}  // namespace win32_reg
