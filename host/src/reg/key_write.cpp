// Key: writing values.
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
using win32_reg::Failed;

Result<void> SetValue(const RegistryObject* object, HKEY key, std::string_view name,
                      uint32_t typeId, const void* data, size_t size) {
    std::optional<std::string> text = CText(name);
    if (object == nullptr || !text || size > UINT32_MAX) {
        return Refused(ERR_BAD_PARAMETER);
    }
    // An empty block still gets a valid pointer.
    static constexpr std::byte nothing{0};
    Status status = object->SetValue(key, text->c_str(), typeId, data != nullptr ? data : &nothing,
                                     static_cast<uint32_t>(size));
    if (Failed(status)) {
        return ErrorOf(*object, status);
    }
    return {};
}

}  // namespace

Result<void> Key::WriteU32(std::string_view name, uint32_t value) const {
    return SetValue(object_, key_, name, vt::U32, &value, sizeof value);
}

Result<void> Key::WriteU64(std::string_view name, uint64_t value) const {
    return SetValue(object_, key_, name, vt::U64, &value, sizeof value);
}

Result<void> Key::WriteBool(std::string_view name, bool value) const {
    const uint8_t byte = value ? 1 : 0;
    return SetValue(object_, key_, name, vt::Bool, &byte, sizeof byte);
}

Result<void> Key::WriteString(std::string_view name, std::string_view text) const {
    std::optional<std::string> terminated = CText(text);
    if (!terminated) {
        return Refused(ERR_BAD_PARAMETER);
    }
    // The terminator is counted in the size: "abc" is written as 4 bytes, and an empty text as 1.
    return SetValue(object_, key_, name, vt::AnsiText, terminated->c_str(), terminated->size() + 1);
}

Result<void> Key::WriteWString(std::string_view name, std::wstring_view text) const {
    if (text.find(L'\0') != std::wstring_view::npos) {
        return Refused(ERR_BAD_PARAMETER);
    }
    // A view need not end in a zero, so it is copied into a string that does. The size is in
    // bytes: "ab" gives (2 + 1) * 2 = 6.
    std::wstring terminated(text);
    return SetValue(object_, key_, name, vt::WideText, terminated.c_str(),
                    (terminated.size() + 1) * sizeof(wchar_t));
}

Result<void> Key::WriteBytes(std::string_view name, std::span<const std::byte> bytes) const {
    // An empty span may have a null data(), which SetValue replaces with a valid pointer and size
    // 0.
    return SetValue(object_, key_, name, vt::Bytes, bytes.data(), bytes.size());
}

Result<void> Key::Write(std::string_view name, uint32_t typeId,
                        std::span<const std::byte> data) const {
    // Both ends of this id range are refused too. Other ids go to the module as given, with the
    // data's length not checked against the type here.
    if (typeId >= vt::StringObject && typeId <= vt::Buffer) {
        return Refused(ERR_BAD_PARAMETER);
    }
    return SetValue(object_, key_, name, typeId, data.data(), data.size());
}

}  // namespace tessel::reg
