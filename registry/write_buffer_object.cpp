// WriteBufferObject: the bytes in use of a client's buffer object, as REG_BINARY.
#include "registry/value_write.h"

namespace win32_reg {

Status WriteBufferObject(int32_t* lastWinError, HKEY key, const char* name,
                         const ScratchBuffer* buffer) {
    const uint8_t* data = buffer != nullptr ? buffer->data : nullptr;
    const uint32_t size = buffer != nullptr ? buffer->size : 0;
    // A used size that the storage does not hold is not read.
    if (size != 0 && (data == nullptr || size > buffer->capacity)) {
        return ERR_BAD_PARAMETER;
    }
    return StoreResult(*lastWinError, RegSetValueExA(key, name, 0, REG_BINARY, data, size));
}

}  // namespace win32_reg
