// SetValueByIndex: rewrites the value at an index, or creates one under a generated name:
// the value count, zero-filled to four digits, two underscores and a fresh GUID.
#include <objbase.h>

#include <cwchar>

#include "registry/entry_count.h"
#include "registry/enum_names.h"
#include "registry/store_result.h"
#include "util/code_page.h"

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
    // Four digits are a minimum: a count of 12 gives "0012__" and a prefix of 6, while 12345 gives
    // "12345__" and 7.
    const auto prefix = static_cast<uint32_t>(wsprintfA(name, "%04d__", static_cast<int>(count)));
    uint32_t bytes = 0;
    // The length passed leaves out the terminating zero, so it is added below, and the room given
    // keeps one byte free for it. A prefix of 6 and the 38 characters of the GUID text put the
    // zero at name[44].
    Status status = StoreResult(StateOf(object)->lastWinError,
                                ExactAnsi(guidText, static_cast<uint32_t>(wcslen(guidText)),
                                          name + prefix, NAME_BUFFER_SIZE - 1 - prefix, &bytes));
    // Freed before the status is tested, so the failure path releases it too.
    CoTaskMemFree(guidText);
    if (Failed(status)) {
        return status;
    }
    name[prefix + bytes] = '\0';
    return SetValue(object, key, name, valueType, data, size);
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
    status = StoreResult(state->lastWinError, QueryEntryCount(key, Entries::Values, &count));
    if (Failed(status)) {
        return status;
    }
    // The existing value keeps its name, but its type follows valueType, not what was stored
    // before.
    if (index < count) {
        char name[NAME_BUFFER_SIZE];
        status = EnumValueName(object, key, index, name, NAME_BUFFER_SIZE, nullptr);
        if (Failed(status)) {
            return status;
        }
        return SetValue(object, key, name, valueType, data, size);
    }
    if (create == 0) {
        return ERR_INDEX_OUT_OF_RANGE;
    }
    // The requested index plays no part in the name: with three values, index 3 and index 50 both
    // give "0003__". The registry keeps no fixed order, so the new value need not appear at that
    // index.
    return CreateValue(object, key, count, valueType, data, size);
}

}  // namespace win32_reg
