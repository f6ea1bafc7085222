// ReadSerializedObject: a REG_BINARY value holds a host object's serialized form; the root
// object rebuilds the target from it. Data up to 512 bytes is read on the stack.
#include "frame/host/root.h"
#include "frame/host/system.h"
#include "frame/module_state.h"
#include "registry/value_read.h"
#include "util/local_buffer.h"
#include "frame/win_error.h"

namespace win32_reg {

namespace {

// Only an object the host serializes has ResetObject in its table; any other object's table
// holds something else at that position. The host's serializer knows which is which: it
// measures a serializable object and refuses any other.
bool IsSerializable(Object target) {
    uint32_t count = 0;
    const Status status = tessel::RootSerializeObject(rootObject, target, nullptr, 0, &count);
    return status == 0 || status == ERR_BUFFER_TOO_SMALL;
}

Status ResetObject(Object target) {
    return tessel::TableEntry<tessel::ResetObjectFn>(target->methods,
                                                     tessel::serializable_pos::ResetObject)(target);
}

}  // namespace

Status ReadSerializedObject(int32_t& lastError, HKEY key, const char* name, DWORD& storedType,
                            Object target, uint32_t& size) {
    LocalBuffer<InlineBuffer512> data(rootObject);
    storedType = REG_NONE;
    DWORD length = data->capacity;
    LONG result = RegQueryValueExA(key, name, nullptr, &storedType, data->data, &length);
    lastError = result;
    if (result == ERROR_MORE_DATA) {
        if (data.EnsureSize(length) == nullptr) {
            lastError = ERROR_NOT_ENOUGH_MEMORY;
            size = 0;
            return ERR_NO_MEMORY;
        }
        result = RegQueryValueExA(key, name, nullptr, &storedType, data->data, &length);
        lastError = result;
    }
    size = length;
    if (lastError != 0) {
        return MapWinError(static_cast<uint32_t>(lastError));
    }
    if (storedType != REG_BINARY) {
        return ERR_BAD_PARAMETER;
    }
    if (size == 0) {
        if (!IsSerializable(target)) {
            return ERR_BAD_PARAMETER;
        }
        ResetObject(target);
        return 0;
    }
    Object handle = target;
    return tessel::RootDeserializeObject(rootObject, &handle, data->data, size);
}

}  // namespace win32_reg
