// ReadBufferObject: a value's bytes into a caller's buffer object (type 58). A buffer too
// small, or one without storage, is grown through the caller's own table and read again.
#include "registry/value_read.h"
#include "frame/win_error.h"

namespace win32_reg {

Status ReadBufferObject(Object object, HKEY key, const char* name, DWORD& storedType,
                        ScratchBuffer* bufferObject, uint32_t& size) {
    int32_t& lastError = StateOf(object)->lastWinError;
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
    // Text is handed out in its exact ANSI form or not at all; a value that grew since the
    // buffer was sized is too big for it, as on the first read.
    if (NeedsExactText(storedType, bufferObject->data, size)) {
        Status status = ReplaceWithExactText(object, key, name, storedType, bufferObject->data,
                                             bufferObject->capacity, size);
        if (Failed(status)) {
            return status;
        }
    }
    bufferObject->size = size < bufferObject->capacity ? size : bufferObject->capacity;
    return 0;
}

}  // namespace win32_reg
