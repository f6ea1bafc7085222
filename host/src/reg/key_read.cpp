// Key: reading values.
#include <algorithm>
#include <cstring>

#include "call_support.h"
#include "frame/status.h"
#include "registry/interface.h"
#include "tessel/client/registry_object.h"
#include "tessel/reg/key.h"

namespace tessel::reg {
namespace {

namespace vt = win32_reg::value_type;
using win32_reg::ERR_BAD_PARAMETER;
using win32_reg::ERR_BUFFER_TOO_SMALL;
using win32_reg::ERR_TYPE_MISMATCH;
using win32_reg::Failed;

// A value that keeps growing between the reads gives up after this many.
constexpr int READ_ATTEMPTS = 16;

// What a typed read asks for: the requested id, the first buffer, and the reported ids it
// takes (any when accepts is null).
struct Request {
    uint32_t requestedId;
    uint32_t capacity;
    bool (*accepts)(uint32_t typeId) = nullptr;
};

// The value read into a buffer that grows to the size the module reports (or doubles, where a
// path reports none), until it fits.
Result<Value> ReadGrowing(const RegistryObject& object, HKEY key, const std::string& name,
                          const Request& request) {
    std::vector<std::byte> buffer(std::max<uint32_t>(request.capacity, 2));
    Status status = 0;
    for (int attempt = 0; attempt < READ_ATTEMPTS; ++attempt) {
        const auto capacity = static_cast<uint32_t>(buffer.size());
        uint32_t size = 0;
        uint32_t typeId = request.requestedId;
        status = object.GetValue(&size, key, name.c_str(), &typeId, buffer.data(), capacity);
        if (status == ERR_BUFFER_TOO_SMALL) {
            // The reported id comes with this status too: a value of another type is not
            // read whole.
            if (request.accepts != nullptr && !request.accepts(typeId)) {
                return Refused(ERR_TYPE_MISMATCH);
            }
            uint32_t grown = size > capacity ? size : capacity * 2;
            buffer.assign(grown + (grown & 1), std::byte{0});  // even, for wide text
            continue;
        }
        if (Failed(status)) {
            return ValueErrorOf(object, status);
        }
        if (request.accepts != nullptr && !request.accepts(typeId)) {
            return Refused(ERR_TYPE_MISMATCH);
        }
        buffer.resize(std::min(size, capacity));
        return Value{typeId, size, std::move(buffer)};
    }
    return ValueErrorOf(object, status);
}

// Typed reads ask with id 1, which no stored type reports, so that a type the module names
// none for (REG_MULTI_SZ, REG_NONE, ...) comes back as 1 and is told apart. The default value
// is read with id 9, the id the module takes for the empty name on every object.
uint32_t TypedRequestId(const std::string& name) {
    return name.empty() ? vt::AnsiText : vt::Default;
}

bool IsU32(uint32_t typeId) {
    return typeId == vt::U32;
}
bool IsU64(uint32_t typeId) {
    return typeId == vt::U64 || typeId == vt::Bytes;
}
bool IsAnsiText(uint32_t typeId) {
    return typeId == vt::AnsiText;
}
bool IsBytes(uint32_t typeId) {
    return typeId == vt::Bytes;
}

}  // namespace

Result<Value> Key::Read(std::string_view name, uint32_t requestedId) const {
    std::optional<std::string> text = CText(name);
    if (object_ == nullptr || !text ||
        (requestedId >= vt::NotImplemented && requestedId <= vt::Buffer)) {
        return Refused(ERR_BAD_PARAMETER);
    }
    return ReadGrowing(*object_, key_, *text, {requestedId, 256});
}

Result<uint32_t> Key::ReadU32(std::string_view name) const {
    std::optional<std::string> text = CText(name);
    if (object_ == nullptr || !text) {
        return Refused(ERR_BAD_PARAMETER);
    }
    Result<Value> read = ReadGrowing(*object_, key_, *text, {TypedRequestId(*text), 8, IsU32});
    if (!read) {
        return read.error();
    }
    uint32_t value = 0;
    if (read->size != sizeof value) {
        return Refused(ERR_TYPE_MISMATCH);
    }
    std::memcpy(&value, read->bytes.data(), sizeof value);
    return value;
}

Result<bool> Key::ReadBool(std::string_view name) const {
    Result<uint32_t> number = ReadU32(name);
    if (!number) {
        return number.error();
    }
    return *number != 0;
}

Result<uint64_t> Key::ReadU64(std::string_view name) const {
    std::optional<std::string> text = CText(name);
    if (object_ == nullptr || !text) {
        return Refused(ERR_BAD_PARAMETER);
    }
    Result<Value> read = ReadGrowing(*object_, key_, *text, {TypedRequestId(*text), 16, IsU64});
    if (!read) {
        return read.error();
    }
    uint64_t value = 0;
    if (read->size != sizeof value) {
        return Refused(ERR_TYPE_MISMATCH);
    }
    std::memcpy(&value, read->bytes.data(), sizeof value);
    return value;
}

Result<std::string> Key::ReadString(std::string_view name) const {
    std::optional<std::string> text = CText(name);
    if (object_ == nullptr || !text) {
        return Refused(ERR_BAD_PARAMETER);
    }
    Result<Value> read =
        ReadGrowing(*object_, key_, *text, {TypedRequestId(*text), 256, IsAnsiText});
    if (!read) {
        return read.error();
    }
    if (text->empty()) {
        // Asked with id 9, every type the module names none for reports 9 too; the wide size
        // query takes text types only.
        uint32_t size = 0;
        uint32_t typeId = vt::WideText;
        Status status = object_->GetValue(&size, key_, "", &typeId, nullptr, 0);
        if (Failed(status)) {
            return ValueErrorOf(*object_, status);
        }
    }
    const auto* bytes = reinterpret_cast<const char*>(read->bytes.data());
    return std::string(bytes, strnlen(bytes, read->bytes.size()));
}

Result<std::wstring> Key::ReadWString(std::string_view name) const {
    std::optional<std::string> text = CText(name);
    if (object_ == nullptr || !text) {
        return Refused(ERR_BAD_PARAMETER);
    }
    Result<Value> read = ReadGrowing(*object_, key_, *text, {vt::WideText, 512});
    if (!read) {
        return read.error();
    }
    std::wstring wide(read->bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(wide.data(), read->bytes.data(), wide.size() * sizeof(wchar_t));
    wide.resize(wcsnlen(wide.c_str(), wide.size()));
    return wide;
}

Result<std::vector<std::byte>> Key::ReadBytes(std::string_view name) const {
    std::optional<std::string> text = CText(name);
    if (object_ == nullptr || !text) {
        return Refused(ERR_BAD_PARAMETER);
    }
    Result<Value> read = ReadGrowing(*object_, key_, *text, {TypedRequestId(*text), 256, IsBytes});
    if (!read) {
        return read.error();
    }
    return std::move(read->bytes);
}

}  // namespace tessel::reg
