// SetValueByIndex: rewrites the value at an index, or creates one under a generated name:
// the value count, zero-filled to four digits, two underscores and a fresh GUID.
#include <objbase.h>

#include <cstdlib>

#include "registry/entry_count.h"
#include "registry/enum_names.h"

namespace win32_reg {

namespace {

// "0012__{3F2A9C41-7B5D-4E08-A1C6-52D9E07B8F34}"
Status CreateValue(Object object, HKEY key, DWORD count, uint32_t valueType, const void* data,
                   uint32_t size) {
    GUID guid = {};
    CoCreateGuid(&guid);
    LPOLESTR guidText = nullptr;
    StringFromCLSID(guid, &guidText);
    if (guidText == nullptr) {
        return ERR_NO_MEMORY;
    }
    char name[NAME_BUFFER_SIZE];
    const int prefix = wsprintfA(name, "%04d__", static_cast<int>(count));
    wcstombs(name + prefix, guidText, NAME_BUFFER_SIZE - static_cast<size_t>(prefix));
    Status status = SetValue(object, key, name, valueType, data, size);
    CoTaskMemFree(guidText);
    return status;
}

}  // namespace

Status SetValueByIndex(Object object, HKEY key, uint32_t index, uint32_t valueType,
                       const void* data, uint32_t size, uint32_t create) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    if (state->readOnly != 0) {
        return ERR_READ_ONLY;
    }
    Status status = ResolveKey(state, &key);
    if (Failed(status)) {
        return status;
    }
    DWORD count = 0;
    LONG result = QueryEntryCount(key, Entries::Values, &count);
    state->lastWinError = result;
    if (result != ERROR_SUCCESS) {
        return MapWinError(static_cast<uint32_t>(result));
    }
    if (index < count) {
        char name[NAME_BUFFER_SIZE];
        status = EnumValueName(state, key, index, name, NAME_BUFFER_SIZE, nullptr);
        if (Failed(status)) {
            return status;
        }
        return SetValue(object, key, name, valueType, data, size);
    }
    if (create == 0) {
        return ERR_INDEX_OUT_OF_RANGE;
    }
    return CreateValue(object, key, count, valueType, data, size);
}

}  // namespace win32_reg
