// ReadStringObject: a text value into the target of type 56, which is either a TextRecord
// with its block on the root object's heap or a record whose first word is a host string
// object. The size is asked first, so the text is read once into storage of the right size.
#include "frame/host/system.h"
#include "frame/module_state.h"
#include "registry/value_read.h"
#include "util/heap_or_inline.h"
#include "util/local_buffer.h"

namespace win32_reg {

namespace {

constexpr uint32_t INLINE_TEXT_BYTES = 512;

void ExpandOnWow64(void* text, uint32_t size) {
    if (isWow64Process != 0) {
        ExpandProgramFiles(value_type::WideText, text, size);
    }
}

// The record's block grows to exactly the size; it is the caller's block, so a failed growth
// leaves it in the record.
Status ReadIntoRecord(Object object, uint32_t& size, HKEY key, const char* name, DWORD& storedType,
                      TextRecord* record) {
    if (size > record->capacity) {
        void* grown = nullptr;
        Status status = tessel::SysMemRealloc(rootObject, &grown, record->text, size);
        if (Failed(status) || grown == nullptr) {
            return Failed(status) ? status : ERR_NO_MEMORY;
        }
        record->text = grown;
        record->capacity = size;
    }
    Status status = ReadWideText(object, size, key, name, storedType, record->text, size);
    if (Failed(status)) {
        size = 0;
    } else {
        ExpandOnWow64(record->text, size);
    }
    record->usedCount = size;
    return status;
}

Status ImportString(Object string, uint32_t& size, const void* text) {
    return tessel::TableEntry<tessel::ImportStringFn>(string->methods,
                                                      tessel::string_pos::ImportString)(
        string, &size, text, size, tessel::CP_HOST_UTF16, tessel::STRING_FLAGS);
}

Status ReadIntoString(Object object, uint32_t& size, HKEY key, const char* name, DWORD& storedType,
                      Object string) {
    Status status = tessel::SysCheckInterface(object, string, tessel::IID_STRING, 1);
    if (Failed(status)) {
        return status;
    }
    // Beyond the inline storage the text goes into a block of the string object's own heap.
    HeapOrInline<wchar_t, INLINE_TEXT_BYTES / sizeof(wchar_t)> text(string);
    status = text.Reserve((size + 1) / sizeof(wchar_t));
    if (Failed(status)) {
        return status;
    }
    status = ReadWideText(object, size, key, name, storedType, text.get(), size);
    if (!Failed(status)) {
        ExpandOnWow64(text.get(), size);
        status = ImportString(string, size, text.get());
    }
    return status;
}

}  // namespace

Status ReadStringObject(Object object, uint32_t& size, HKEY key, const char* name,
                        DWORD& storedType, TextRecord* record) {
    Status status = ReadWideText(object, size, key, name, storedType, nullptr, 0);
    if (Failed(status)) {
        return status;
    }
    if (record == nullptr || record->text == nullptr) {
        return 0;
    }
    if (Failed(tessel::SysIsValidObject(object, record->text))) {
        return ReadIntoRecord(object, size, key, name, storedType, record);
    }
    return ReadIntoString(object, size, key, name, storedType, static_cast<Object>(record->text));
}

}  // namespace win32_reg
