// ReadBufferObject: a value's bytes into a caller's buffer object (type 58). A buffer too
// small, or one without storage, is grown through the caller's own table and read again.
#include "registry/value_read.h"

namespace win32_reg {

Status ReadBufferObject(int32_t& lastError, HKEY key, const char* name, DWORD& storedType,
                        ScratchBuffer* bufferObject, uint32_t& size) {
    DWORD length = bufferObject->capacity;
    LONG result = RegQueryValueExA(key, name, nullptr, &storedType, bufferObject->data, &length);
    lastError = result;
    if ((bufferObject->data != nullptr && result == ERROR_MORE_DATA) ||
        length > bufferObject->capacity) {
        uint8_t* grown = bufferObject->ops->EnsureSize(bufferObject, length, 0);
        if (grown == nullptr) {
            size = 0;
            return ERR_NO_MEMORY;
        }
        result = RegQueryValueExA(key, name, nullptr, &storedType, grown, &length);
        lastError = result;
    }
    size = length;
    if (lastError != 0) {
        return MapWinError(static_cast<uint32_t>(lastError));
    }
    bufferObject->size = size < bufferObject->capacity ? size : bufferObject->capacity;
    return 0;
}

}  // namespace win32_reg
