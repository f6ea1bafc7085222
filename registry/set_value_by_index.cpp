// SetValueByIndex: rewrites the value at an index, or creates one under a generated name:
// the value count, zero-filled to four digits, two underscores and a fresh GUID.
#include <cwchar>

#include "frame/ole32.h"
#include "registry/entry_count.h"
#include "registry/enum_names.h"
#include "registry/store_result.h"
#include "util/code_page.h"

namespace win32_reg {

namespace {

// The count in decimal, zero-filled to four digits, and two underscores: "0012__".
uint32_t CountPrefix(DWORD count, char* out) {
    char digits[10];
    uint32_t length = 0;
    do {
        digits[length++] = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count != 0);
    uint32_t at = 0;
    for (uint32_t pad = length; pad < 4; ++pad) {
        out[at++] = '0';
    }
    while (length != 0) {
        out[at++] = digits[--length];
    }
    out[at++] = '_';
    out[at++] = '_';
    return at;
}

// "0012__{3F2A9C41-7B5D-4E08-A1C6-52D9E07B8F34}"
Status CreateValue(Object object, HKEY key, DWORD count, uint32_t valueType, const void* data,
                   uint32_t size) {
    int32_t& lastWinError = StateOf(object)->lastWinError;
    Ole32Functions ole32;
    uint32_t winError = 0;
    if (!BindOle32(ole32, winError)) {
        return StoreResult(lastWinError, static_cast<LONG>(winError));
    }
    GUID guid = {};
    const HRESULT made = ole32.coCreateGuid(&guid);
    if (FAILED(made)) {
        // No fresh GUID: a name made of another would not be new.
        return StoreResult(
            lastWinError,
            static_cast<LONG>(HRESULT_CODE(made) != 0 ? HRESULT_CODE(made) : ERROR_GEN_FAILURE));
    }
    LPOLESTR guidText = nullptr;
    ole32.stringFromClsid(guid, &guidText);
    if (guidText == nullptr) {
        return ERR_NO_MEMORY;
    }
    char name[NAME_BUFFER_SIZE];
    const uint32_t prefix = CountPrefix(count, name);
    uint32_t bytes = 0;
    Status status =
        StoreResult(lastWinError, ExactAnsi(guidText, static_cast<uint32_t>(wcslen(guidText)),
                                            name + prefix, NAME_BUFFER_SIZE - 1 - prefix, &bytes));
    ole32.coTaskMemFree(guidText);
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
