// get PATH NAME [--as FORM]: one value, read in the form the requested type id selects.
#include <cstring>
#include <string>

#include "commands.h"
#include "encoding.h"
#include "frame/status.h"
#include "output.h"
#include "registry/interface.h"
#include "tessel/client/buffer_object.h"
#include "tessel/client/host_object.h"

namespace tessel_reg {
namespace {

namespace vt = win32_reg::value_type;
using win32_reg::Failed;

// Either failure is set and value is left default-constructed, or failure is empty and value is
// ready to print. RunGet tests failure before it touches value.
struct GetResult {
    std::optional<Error> failure;
    ShownValue value;
};

// The raw, text and wtext forms share this path and differ only in requestedId. The type shown is
// read->typeId, the one the read reports, so the output may name another type than the one asked
// for.
GetResult ReadBuffered(const tessel::reg::Registry& registry, const Request& request,
                       uint32_t requestedId) {
    tessel::reg::Result<tessel::reg::Value> read = registry.Root().Read(request.name, requestedId);
    if (!read) {
        return {read.error(), {}};
    }
    // The lookup uses request.name, while the output shows nameGiven, the wide form, turned into
    // UTF-8.
    return {std::nullopt,
            ShowValue(Utf8FromWide(request.nameGiven), read->typeId, read->size, read->bytes)};
}

// Into a host string object, through a text record that holds its handle.
GetResult ReadStringObject(Session& session, const tessel::reg::Registry& registry,
                           const Request& request) {
    // The record below carries just this object's handle, so the object has to stay in scope until
    // StringText has fetched the text.
    tessel::HostObject string(session.host(), session.host().CreateString());
    if (!string) {
        return {Error{win32_reg::ERR_NO_MEMORY, 0}, {}};
    }
    win32_reg::TextRecord record{string.get(), 0, 0};
    uint32_t size = 0;
    // Goes in as the requested id and is passed by address; what the call leaves in it is what
    // ShowText prints.
    uint32_t typeId = vt::StringObject;
    tessel::Status status = registry.object().GetValue(&size, registry.Root().handle(),
                                                       request.name.c_str(), &typeId, &record, 0);
    if (Failed(status)) {
        return {registry.ErrorOf(status), {}};
    }
    std::u16string text = session.host().StringText(string.get());
    // Copies one UTF-16 unit to one wchar_t, which is 16 bits wide on Windows, so surrogate pairs
    // come through unchanged.
    std::wstring wide(text.begin(), text.end());
    return {std::nullopt,
            ShowText(Utf8FromWide(request.nameGiven), typeId, size, Utf8FromWide(wide))};
}

// Deserialized into a host sample object; shown as the payload the sample then holds.
GetResult ReadSample(Session& session, const tessel::reg::Registry& registry,
                     const Request& request) {
    tessel::HostObject sample(session.host(), session.host().CreateSample());
    if (!sample) {
        return {Error{win32_reg::ERR_NO_MEMORY, 0}, {}};
    }
    uint32_t size = 0;
    uint32_t typeId = vt::Serialized;
    tessel::Status status = registry.object().GetValue(
        &size, registry.Root().handle(), request.name.c_str(), &typeId, sample.get(), 0);
    if (Failed(status)) {
        return {registry.ErrorOf(status), {}};
    }
    std::vector<std::byte> payload = session.host().SamplePayload(sample.get());
    ShownValue value = ShowValue(Utf8FromWide(request.nameGiven), typeId, size, payload);
    // ShowValue picks kind and text from the type id. Both are overwritten here so that the
    // payload comes out as hex whatever that id is; the name, type and size it filled in stay.
    value.kind = ShownValue::Kind::Hex;
    value.text = HexOf(payload);
    return {std::nullopt, std::move(value)};
}

// Into a buffer object, which the module grows to the value's size.
GetResult ReadBufferObject(Session& session, const tessel::reg::Registry& registry,
                           const Request& request) {
    tessel::BufferObject buffer(session.host().root());
    uint32_t size = 0;
    uint32_t typeId = vt::Buffer;
    tessel::Status status = registry.object().GetValue(
        &size, registry.Root().handle(), request.name.c_str(), &typeId, buffer.get(), 0);
    if (Failed(status)) {
        return {registry.ErrorOf(status), {}};
    }
    // The bytes are taken from the buffer only after the status check, since a failed call returns
    // above with an empty value.
    return {std::nullopt, ShowValue(Utf8FromWide(request.nameGiven), typeId, size, buffer.bytes())};
}

GetResult Read(Session& session, const tessel::reg::Registry& registry, const Request& request) {
    switch (request.form) {
        case ReadForm::Raw:
            return ReadBuffered(registry, request, vt::Bytes);
        case ReadForm::Text:
            return ReadBuffered(registry, request, vt::AnsiText);
        case ReadForm::WideText:
            return ReadBuffered(registry, request, vt::WideText);
        case ReadForm::String:
            return ReadStringObject(session, registry, request);
        case ReadForm::Object:
            return ReadSample(session, registry, request);
        case ReadForm::Buffer:
            return ReadBufferObject(session, registry, request);
    }
    // Reached only when form holds none of the values listed above; it is then reported as a bad
    // parameter.
    return {Error{win32_reg::ERR_BAD_PARAMETER, 0}, {}};
}

}  // namespace

CommandResult RunGet(Session& session, const Request& request) {
    CommandResult result;
    auto registry = session.Open(request.options, true, request.path.ansi);
    // Assigns and tests in one step: an empty optional means the key is open, and only then may
    // registry be dereferenced below.
    if ((result.failure = ErrorIn(registry))) {
        return result;
    }
    GetResult read = Read(session, *registry, request);
    if ((result.failure = read.failure)) {
        return result;
    }
    if (request.json) {
        JsonWriter json;
        json.BeginObject().Member("path", ShownPath(request.path));
        json.Member("name", read.value.name);
        WriteJsonType(json, read.value, true);
        json.EndObject();
        result.out = json.text() + "\n";
    } else {
        // Indent level 0, as the value stands alone with no key line above it.
        result.out = ValueLine(0, read.value);
    }
    return result;
}

}  // namespace tessel_reg
