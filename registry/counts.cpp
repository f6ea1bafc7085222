// GetKeyCount and GetValueCount: one RegQueryInfoKeyA call asking for a single number,
// written straight into the caller's count.
#include "registry/methods.h"

namespace win32_reg {

namespace {

enum class Count { SubKeys, Values };

Status QueryCount(Object object, uint32_t* outCount, HKEY key, Count which) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    Status status = ResolveKey(state, &key);
    if (Failed(status)) {
        return status;
    }
    auto* count = reinterpret_cast<DWORD*>(outCount);
    LONG result = RegQueryInfoKeyA(
        key, nullptr, nullptr, nullptr, which == Count::SubKeys ? count : nullptr, nullptr, nullptr,
        which == Count::Values ? count : nullptr, nullptr, nullptr, nullptr, nullptr);
    state->lastWinError = result;
    return MapWinError(static_cast<uint32_t>(result));
}

}  // namespace

Status GetKeyCount(Object object, uint32_t* outCount, HKEY key) {
    return QueryCount(object, outCount, key, Count::SubKeys);
}

Status GetValueCount(Object object, uint32_t* outCount, HKEY key) {
    return QueryCount(object, outCount, key, Count::Values);
}

}  // namespace win32_reg
