// String objects (IID_STRING): UTF-16 text in a block of the checking heap owned by the
// string object itself.
//
// Sizes count bytes in the requested code page and include the terminating zero: Measure
// reports that count, Export writes the text and its zero and needs a buffer of that size
// (a smaller one is refused with ERR_BUFFER_TOO_SMALL and left untouched). Import takes the
// text up to its first zero or the byte count, whichever comes first, and reports the
// measured size of the new text in the import's code page. Code pages: 1200 (UTF-16LE) and
// -12 (the process ANSI code page); others give ERR_NOT_IMPLEMENTED. The range argument
// must be 0xffff and the flags 0x10000, else ERR_BAD_PARAMETER. A refusal of the host's
// observer answers Measure or Export once the arguments pass these checks.
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>

#include "frame/status.h"
#include "host_state.h"
#include "object_table.h"
#include "table_functions.h"
#include "host_lock.h"

namespace tessel {
namespace {

using win32_reg::ERR_BAD_PARAMETER;
using win32_reg::ERR_BUFFER_TOO_SMALL;
using win32_reg::ERR_NO_MEMORY;
using win32_reg::ERR_NOT_IMPLEMENTED;
using win32_reg::Failed;

// Gives null for a handle that is not live and for a live object of another kind, so the table
// functions need only one check.
ObjectRecord* StringOf(const void* object) {
    ObjectRecord* record = FindObject(object);
    return record != nullptr && record->kind == ObjectKind::String ? record : nullptr;
}

// On Windows wchar_t is a 16-bit UTF-16 unit like char16_t, so the same text can be passed to the
// system calls without conversion.
const wchar_t* Wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

// The one place where the exported size is computed, shared by Measure, Export and Import so that
// their counts agree. A text of 5 units takes (5 + 1) * 2 = 12 bytes in UTF-16. An unsupported
// code page gives nullopt.
std::optional<uint32_t> ExportBytes(const StringText& text, int32_t codePage) {
    if (codePage == CP_HOST_UTF16) {
        return (text.length + 1) * 2;
    }
    if (codePage == CP_HOST_ANSI) {
        // WideCharToMultiByte treats a length of zero as an error, so empty text is answered here
        // with the single byte of its zero.
        if (text.length == 0) {
            return 1;
        }
        // With no output buffer the call only reports the bytes needed. As the length is passed
        // explicitly, that count leaves out the terminating zero, which is added below.
        int bytes = WideCharToMultiByte(CP_ACP, 0, Wide(text.chars), static_cast<int>(text.length),
                                        nullptr, 0, nullptr, nullptr);
        return static_cast<uint32_t>(bytes) + 1;
    }
    return std::nullopt;
}

Status CheckArguments(uint32_t range, uint32_t flags) {
    return range == STRING_WHOLE && flags == STRING_FLAGS ? 0 : ERR_BAD_PARAMETER;
}

Status MeasureString(Object string, uint32_t* outBytes, uint32_t range, int32_t codePage,
                     uint32_t flags) noexcept {
    const HostLock lock;
    ObjectRecord* record = StringOf(string);
    if (record == nullptr || outBytes == nullptr || Failed(CheckArguments(range, flags))) {
        return ERR_BAD_PARAMETER;
    }
    if (Status failure = record->host->Refusal(HostObserver::Operation::MeasureString);
        Failed(failure)) {
        return failure;
    }
    std::optional<uint32_t> bytes = ExportBytes(record->text, codePage);
    if (!bytes) {
        return ERR_NOT_IMPLEMENTED;
    }
    *outBytes = *bytes;
    return 0;
}

Status ExportString(Object string, void* reserved, uint32_t range, void* buffer, uint32_t size,
                    int32_t codePage, uint32_t flags) noexcept {
    const HostLock lock;
    ObjectRecord* record = StringOf(string);
    if (record == nullptr || reserved != nullptr || Failed(CheckArguments(range, flags))) {
        return ERR_BAD_PARAMETER;
    }
    if (Status failure = record->host->Refusal(HostObserver::Operation::ExportString);
        Failed(failure)) {
        return failure;
    }
    std::optional<uint32_t> bytes = ExportBytes(record->text, codePage);
    if (!bytes) {
        return ERR_NOT_IMPLEMENTED;
    }
    if (buffer == nullptr || size < *bytes) {
        return ERR_BUFFER_TOO_SMALL;
    }
    const StringText& text = record->text;
    if (codePage == CP_HOST_UTF16) {
        if (text.length != 0) {
            std::memcpy(buffer, text.chars, text.length * 2);
        }
        std::memset(static_cast<char*>(buffer) + text.length * 2, 0, 2);
    } else {
        int written = 0;
        if (text.length != 0) {
            written = WideCharToMultiByte(CP_ACP, 0, Wide(text.chars),
                                          static_cast<int>(text.length), static_cast<char*>(buffer),
                                          static_cast<int>(*bytes - 1), nullptr, nullptr);
        }
        static_cast<char*>(buffer)[written] = '\0';
    }
    return 0;
}

Status ImportString(Object string, uint32_t* outSize, const void* text, uint32_t byteCount,
                    int32_t codePage, uint32_t flags) noexcept {
    const HostLock lock;
    ObjectRecord* record = StringOf(string);
    // Null text is accepted with a byte count of zero and imports an empty string. Import has no
    // range argument, so the whole range is passed to let the shared check test just the flags.
    if (record == nullptr || (text == nullptr && byteCount != 0) ||
        Failed(CheckArguments(STRING_WHOLE, flags))) {
        return ERR_BAD_PARAMETER;
    }
    std::u16string wide;
    if (codePage == CP_HOST_UTF16) {
        // An odd count would end in the middle of a 16-bit unit.
        if (byteCount % 2 != 0) {
            return ERR_BAD_PARAMETER;
        }
        const auto* chars = static_cast<const char16_t*>(text);
        uint32_t length = 0;
        // The bound is tested before the unit is read, so nothing beyond byteCount is touched.
        // With 8 bytes holding a, b, zero, c, the loop stops at length 2 and c is dropped.
        while (length < byteCount / 2 && chars[length] != u'\0') {
            ++length;
        }
        wide.assign(chars, length);
    } else if (codePage == CP_HOST_ANSI) {
        const auto* bytes = static_cast<const char*>(text);
        int length = 0;
        while (static_cast<uint32_t>(length) < byteCount && bytes[length] != '\0') {
            ++length;
        }
        // MultiByteToWideChar also rejects a length of zero, so empty input skips it and leaves
        // wide empty. Otherwise the first call counts the units and the second fills the resized
        // string.
        if (length != 0) {
            int chars = MultiByteToWideChar(CP_ACP, 0, bytes, length, nullptr, 0);
            wide.resize(static_cast<size_t>(chars));
            MultiByteToWideChar(CP_ACP, 0, bytes, length, reinterpret_cast<wchar_t*>(wide.data()),
                                chars);
        }
    } else {
        return ERR_NOT_IMPLEMENTED;
    }
    // The record is first changed here, after decoding is complete, so the refusals above leave
    // the old text in place.
    Status status = record->host->SetText(record, wide.data(), static_cast<uint32_t>(wide.size()));
    if (Failed(status)) {
        return status;
    }
    // Measured from the stored text, not taken from byteCount. ExportBytes has a value here,
    // because any code page it does not support was refused above.
    if (outSize != nullptr) {
        *outSize = *ExportBytes(record->text, codePage);
    }
    return 0;
}

}  // namespace

Status HostState::SetText(ObjectRecord* string, const char16_t* chars, uint32_t length) {
    if (length > Heap::MAX_BLOCK / 2) {
        return ERR_NO_MEMORY;
    }
    void* block = nullptr;
    if (length != 0) {
        Status status = heap.Alloc(&string->handle, &block, (length + 1) * 2);
        if (Failed(status)) {
            return status;
        }
        std::memcpy(block, chars, length * 2);
        static_cast<char16_t*>(block)[length] = u'\0';
    }
    heap.Free(&string->handle, string->text.chars);
    string->text = {static_cast<char16_t*>(block), length};
    return 0;
}

// Built once on first use and kept until the process ends; positions other than the three set here
// remain stubs.
const AnyFn* StringTable() {
    static const std::array<AnyFn, HOST_TABLE_SIZE> table = [] {
        std::array<AnyFn, HOST_TABLE_SIZE> t = StubTable();
        t[string_pos::ExportString] = ToAnyFn(&ExportString);
        t[string_pos::ImportString] = ToAnyFn(&ImportString);
        t[string_pos::MeasureString] = ToAnyFn(&MeasureString);
        return t;
    }();
    return table.data();
}

Object Host::CreateString(std::u16string_view text) {
    const HostLock lock;
    ObjectRecord* string =
        state_->NewObject(ObjectKind::String, IID_STRING, StringTable(), nullptr);
    if (Failed(state_->SetText(string, text.data(), static_cast<uint32_t>(text.size())))) {
        // The object already exists when its text cannot be stored, so it is closed again and the
        // caller gets null, not an empty string object.
        state_->Close(string);
        return nullptr;
    }
    return &string->handle;
}

std::u16string Host::StringText(Object s) const {
    const HostLock lock;
    ObjectRecord* record = StringOf(s);
    // Another host's string gives the same empty result as an unknown handle or an empty text. The
    // length test also keeps the null chars of an empty text from being used.
    if (record == nullptr || record->host != state_.get() || record->text.length == 0) {
        return {};
    }
    return std::u16string(record->text.chars, record->text.length);
}

}  // namespace tessel
