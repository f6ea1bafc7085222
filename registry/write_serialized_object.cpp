// WriteSerializedObject: the bytes the host's serializer makes of an object, as REG_BINARY.
#include "frame/host/root.h"
#include "frame/module_state.h"
#include "registry/value_write.h"
#include "util/local_buffer.h"

namespace win32_reg {

Status WriteSerializedObject(int32_t* lastWinError, HKEY key, const char* name, Object source) {
    if (source == nullptr) {
        return StoreResult(*lastWinError, RegSetValueExA(key, name, 0, REG_BINARY, nullptr, 0));
    }
    // Forms of up to 512 bytes stay on the stack; a larger one is asked for once more, in a
    // block of exactly the size the first call reported.
    LocalBuffer<InlineBuffer512> buffer(rootObject);
    uint32_t size = 0;
    Status status =
        tessel::RootSerializeObject(rootObject, source, buffer->data, buffer->capacity, &size);
    if (status == ERR_BUFFER_TOO_SMALL) {
        if (buffer.EnsureSize(size) == nullptr) {
            return ERR_NO_MEMORY;
        }
        status =
            tessel::RootSerializeObject(rootObject, source, buffer->data, buffer->capacity, &size);
    }
    if (Failed(status)) {
        return status;
    }
    // A count beyond the buffer would have the registry read past it.
    if (size > buffer->capacity) {
        return ERR_UNEXPECTED;
    }
    return StoreResult(*lastWinError, RegSetValueExA(key, name, 0, REG_BINARY, buffer->data, size));
}

}  // namespace win32_reg
