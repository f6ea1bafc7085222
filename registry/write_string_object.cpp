// WriteStringObject: the text of a host string object, or of a TextRecord, as REG_SZ.
#include <cstdint>
#include <cstring>

#include "frame/host/system.h"
#include "frame/platform.h"
#include "registry/interface.h"
#include "registry/value_write.h"
#include "util/heap_or_inline.h"

namespace win32_reg {

namespace {

using tessel::TableEntry;

constexpr uint32_t EXPORT_INLINE_BYTES = 512;

// The bytes of a record's text that are written: the used count in characters and the
// terminator, within the record's block when it gives its capacity, and up to the first
// zero character. A record filled by a read (the used count in bytes) so writes back
// exactly its text.
Status RecordBytes(const TextRecord& record, uint32_t* bytes) {
    uint64_t count = uint64_t{record.usedCount} * 2 + 2;
    if (record.capacity != 0 && count > (record.capacity & ~1u)) {
        count = record.capacity & ~1u;
    }
    if (count > UINT32_MAX) {
        return ERR_BAD_PARAMETER;
    }
    const auto* text = static_cast<const wchar_t*>(record.text);
    for (uint64_t i = 0; i < count / 2; ++i) {
        if (text[i] == L'\0') {
            count = (i + 1) * 2;
            break;
        }
    }
    *bytes = static_cast<uint32_t>(count);
    return 0;
}

Status WriteTextRecord(Object object, HKEY key, const char* name, const TextRecord& record) {
    static const wchar_t empty[1] = {L'\0'};
    if (record.usedCount == 0) {
        return WriteWideText(object, key, name, empty, sizeof(empty));
    }
    uint32_t bytes = 0;
    Status status = RecordBytes(record, &bytes);
    if (Failed(status)) {
        return status;
    }
    if (bytes == 0) {
        return WriteWideText(object, key, name, empty, sizeof(empty));
    }
    return WriteWideText(object, key, name, static_cast<const wchar_t*>(record.text), bytes);
}

Status WriteHostString(Object object, HKEY key, const char* name, Object string) {
    Status status = tessel::SysCheckInterface(object, string, tessel::IID_STRING, 0);
    if (Failed(status)) {
        return status;
    }
    const bool nt = GetOsFamily() == OS_FAMILY_NT;
    const int32_t codePage = nt ? tessel::CP_HOST_UTF16 : tessel::CP_HOST_ANSI;
    uint32_t bytes = 0;
    status =
        TableEntry<tessel::MeasureStringFn>(string->methods, tessel::string_pos::MeasureString)(
            string, &bytes, tessel::STRING_WHOLE, codePage, tessel::STRING_FLAGS);
    if (Failed(status)) {
        return status;
    }

    // Wide text: the storage is kept aligned for its characters.
    HeapOrInline<wchar_t, EXPORT_INLINE_BYTES / sizeof(wchar_t)> exported(object);
    status = exported.Reserve((bytes + 1) / sizeof(wchar_t));
    if (Failed(status)) {
        return status;
    }
    auto* buffer = reinterpret_cast<uint8_t*>(exported.get());
    status = TableEntry<tessel::ExportStringFn>(string->methods, tessel::string_pos::ExportString)(
        string, nullptr, tessel::STRING_WHOLE, buffer, bytes, codePage, tessel::STRING_FLAGS);
    if (!Failed(status)) {
        if (nt) {
            status =
                WriteWideText(object, key, name, reinterpret_cast<const wchar_t*>(buffer), bytes);
        } else {
            status = StoreResult(StateOf(object)->lastWinError,
                                 RegSetValueExA(key, name, 0, REG_SZ, buffer, bytes));
        }
    }
    return status;
}

}  // namespace

Status WriteStringObject(Object object, HKEY key, const char* name, const void* data) {
    // The first word: a string object handle, or the text pointer of a TextRecord. Only a
    // record is read beyond it.
    void* word = nullptr;
    if (data != nullptr) {
        std::memcpy(&word, data, sizeof(word));
    }
    if (word == nullptr) {
        return WriteEmptyString(&StateOf(object)->lastWinError, key, name);
    }
    if (Failed(tessel::SysIsValidObject(object, word))) {
        return WriteTextRecord(object, key, name, *static_cast<const TextRecord*>(data));
    }
    return WriteHostString(object, key, name, static_cast<Object>(word));
}

}  // namespace win32_reg
