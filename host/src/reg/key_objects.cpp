// Key: values read into and written from host objects (string objects, samples, buffer
// objects), and new values the module names.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "call_support.h"
#include "frame/status.h"
#include "held_data.h"
#include "registry/interface.h"
#include "tessel/client/buffer_object.h"
#include "tessel/client/host_object.h"
#include "tessel/client/registry_object.h"
#include "tessel/reg/key.h"

namespace tessel::reg {
namespace {

namespace vt = win32_reg::value_type;
using win32_reg::ERR_BAD_PARAMETER;
using win32_reg::ERR_BUFFER_TOO_SMALL;
using win32_reg::ERR_NO_MEMORY;
using win32_reg::ERR_UNEXPECTED;
using win32_reg::Failed;

// A value that grows while the module reads it into an object, past the size the object was
// grown to, fails with ERR_BUFFER_TOO_SMALL: it is read again, this many times in all.
constexpr int OBJECT_READ_ATTEMPTS = 8;

// An index no key reaches: SetValueByIndex then always makes a new value.
constexpr uint32_t PAST_THE_END = std::numeric_limits<uint32_t>::max();

// The value read into target, an object the module fills, for requestedId; the reported id
// and size, the bytes left empty.
Result<Value> GetIntoObject(const RegistryObject& object, HKEY key, const std::string& name,
                            uint32_t requestedId, void* target) {
    Status status = 0;
    Value value;
    for (int attempt = 0; attempt < OBJECT_READ_ATTEMPTS; ++attempt) {
        value.typeId = requestedId;
        value.size = 0;
        status = object.GetValue(&value.size, key, name.c_str(), &value.typeId, target, 0);
        if (status != ERR_BUFFER_TOO_SMALL) {
            break;
        }
    }
    if (Failed(status)) {
        return ValueErrorOf(object, status);
    }
    return value;
}

std::vector<std::byte> BytesOf(std::span<const std::byte> bytes) {
    return {bytes.begin(), bytes.end()};
}

// The names of the key's values, for telling the one a write added.
Result<std::vector<std::string>> ValueNamesOf(const Key& key) {
    std::vector<std::string> names;
    NameRange range = key.ValueNames();
    for (const std::string& name : range) {
        names.push_back(name);
    }
    if (range.error()) {
        return *range.error();
    }
    return names;
}

}  // namespace

Result<Value> Key::ReadStringObject(std::string_view name) const {
    std::optional<std::string> text = CText(name);
    if (object_ == nullptr || !text) {
        return Refused(ERR_BAD_PARAMETER);
    }
    Host& host = object_->host();
    tessel::HostObject string(host, host.CreateString());
    if (!string) {
        return Refused(ERR_NO_MEMORY);
    }
    // Through a text record that holds the string object's handle.
    win32_reg::TextRecord record{string.get(), 0, 0};
    Result<Value> read = GetIntoObject(*object_, key_, *text, vt::StringObject, &record);
    if (read) {
        const std::u16string units = host.StringText(string.get());
        read->bytes.resize(units.size() * 2);
        std::memcpy(read->bytes.data(), units.data(), read->bytes.size());
    }
    return read;
}

Result<Value> Key::ReadSample(std::string_view name) const {
    std::optional<std::string> text = CText(name);
    if (object_ == nullptr || !text) {
        return Refused(ERR_BAD_PARAMETER);
    }
    Host& host = object_->host();
    tessel::HostObject sample(host, host.CreateSample());
    if (!sample) {
        return Refused(ERR_NO_MEMORY);
    }
    Result<Value> read = GetIntoObject(*object_, key_, *text, vt::Serialized, sample.get());
    if (read) {
        read->bytes = host.SamplePayload(sample.get());
    }
    return read;
}

Result<Value> Key::ReadBufferObject(std::string_view name) const {
    std::optional<std::string> text = CText(name);
    if (object_ == nullptr || !text) {
        return Refused(ERR_BAD_PARAMETER);
    }
    tessel::BufferObject buffer(object_->host().root());
    Result<Value> read = GetIntoObject(*object_, key_, *text, vt::Buffer, buffer.get());
    if (read) {
        read->bytes = BytesOf(buffer.bytes());
    }
    return read;
}

Result<void> Key::WriteHeld(std::string_view name, uint32_t typeId,
                            std::span<const std::byte> data) const {
    std::optional<std::string> text = CText(name);
    if (object_ == nullptr || !text) {
        return Refused(ERR_BAD_PARAMETER);
    }
    HeldData held;
    if (Result<void> prepared = held.Prepare(object_->host(), typeId, data); !prepared) {
        return prepared;
    }
    Status status = object_->SetValue(key_, text->c_str(), typeId, held.data(), held.size());
    if (Failed(status)) {
        return ErrorOf(*object_, status);
    }
    return {};
}

Result<void> Key::WriteStringObject(std::string_view name, std::u16string_view text) const {
    return WriteHeld(name, vt::StringObject, std::as_bytes(std::span(text)));
}

Result<void> Key::WriteSample(std::string_view name, std::span<const std::byte> payload) const {
    return WriteHeld(name, vt::Serialized, payload);
}

Result<void> Key::WriteBufferObject(std::string_view name, std::span<const std::byte> bytes) const {
    return WriteHeld(name, vt::Buffer, bytes);
}

Result<std::string> Key::WriteNew(uint32_t typeId, std::span<const std::byte> data) const {
    if (object_ == nullptr) {
        return Refused(ERR_BAD_PARAMETER);
    }
    HeldData held;
    if (Result<void> prepared = held.Prepare(object_->host(), typeId, data); !prepared) {
        return prepared.error();
    }
    Result<std::vector<std::string>> before = ValueNamesOf(*this);
    if (!before) {
        return before.error();
    }
    Status status =
        object_->SetValueByIndex(key_, PAST_THE_END, typeId, held.data(), held.size(), 1);
    if (Failed(status)) {
        return ErrorOf(*object_, status);
    }
    Result<std::vector<std::string>> after = ValueNamesOf(*this);
    if (!after) {
        return after.error();
    }
    for (const std::string& name : *after) {
        if (std::find(before->begin(), before->end(), name) == before->end()) {
            return name;
        }
    }
    return Refused(ERR_UNEXPECTED);
}

}  // namespace tessel::reg
