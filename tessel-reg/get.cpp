// get PATH NAME [--as FORM]: one value, read in the form the requested type id selects.
#include <cstring>
#include <string>

#include "commands.h"
#include "encoding.h"
#include "frame/status.h"
#include "output.h"
#include "value_reader.h"
#include "registry/interface.h"
#include "tessel/client/buffer_object.h"
#include "tessel/client/host_object.h"

namespace tessel_reg {
namespace {

namespace vt = win32_reg::value_type;
using win32_reg::Failed;

struct GetResult {
    std::optional<Error> failure;
    ShownValue value;
};

// A value that grows while the module reads it into an object, past the size the object was
// grown to, fails with ERR_BUFFER_TOO_SMALL: read again, a few times.
constexpr int kObjectReadAttempts = 8;

tessel::Status GetIntoObject(const tessel::reg::Registry& registry, const tessel::reg::Key& key,
                             const GetArguments& request, uint32_t& typeId, uint32_t& size,
                             void* target) {
    const uint32_t requested = typeId;
    tessel::Status status = 0;
    for (int attempt = 0; attempt < kObjectReadAttempts; ++attempt) {
        typeId = requested;
        size = 0;
        status = registry.object().GetValue(&size, key.handle(), request.name.c_str(), &typeId,
                                            target, 0);
        if (status != win32_reg::ERR_BUFFER_TOO_SMALL) {
            break;
        }
    }
    return status;
}

GetResult ReadBuffered(const tessel::reg::Key& key, const GetArguments& request,
                       uint32_t requestedId) {
    tessel::reg::Result<tessel::reg::Value> read = key.Read(request.name, requestedId);
    if (!read) {
        return {read.error(), {}};
    }
    return {std::nullopt,
            ShowValue(Utf8FromWide(request.nameGiven), read->typeId, read->size, read->bytes)};
}

// Into a host string object, through a text record that holds its handle.
GetResult ReadStringObject(Session& session, const tessel::reg::Registry& registry,
                           const tessel::reg::Key& key, const GetArguments& request) {
    tessel::HostObject string(session.host(), session.host().CreateString());
    if (!string) {
        return {Error{win32_reg::ERR_NO_MEMORY, 0}, {}};
    }
    win32_reg::TextRecord record{string.get(), 0, 0};
    uint32_t size = 0;
    uint32_t typeId = vt::StringObject;
    tessel::Status status = GetIntoObject(registry, key, request, typeId, size, &record);
    if (Failed(status)) {
        return {registry.ErrorOf(status), {}};
    }
    std::u16string text = session.host().StringText(string.get());
    std::wstring wide(text.begin(), text.end());
    return {std::nullopt,
            ShowText(Utf8FromWide(request.nameGiven), typeId, size, Utf8FromWide(wide))};
}

// Deserialized into a host sample object; shown as the payload the sample then holds.
GetResult ReadSample(Session& session, const tessel::reg::Registry& registry,
                     const tessel::reg::Key& key, const GetArguments& request) {
    tessel::HostObject sample(session.host(), session.host().CreateSample());
    if (!sample) {
        return {Error{win32_reg::ERR_NO_MEMORY, 0}, {}};
    }
    uint32_t size = 0;
    uint32_t typeId = vt::Serialized;
    tessel::Status status = GetIntoObject(registry, key, request, typeId, size, sample.get());
    if (Failed(status)) {
        return {registry.ErrorOf(status), {}};
    }
    std::vector<std::byte> payload = session.host().SamplePayload(sample.get());
    ShownValue value = ShowValue(Utf8FromWide(request.nameGiven), typeId, size, payload);
    value.kind = ShownValue::Kind::Hex;
    value.text = HexOf(payload);
    return {std::nullopt, std::move(value)};
}

// Into a buffer object, which the module grows to the value's size.
GetResult ReadBufferObject(Session& session, const tessel::reg::Registry& registry,
                           const tessel::reg::Key& key, const GetArguments& request) {
    tessel::BufferObject buffer(session.host().root());
    uint32_t size = 0;
    uint32_t typeId = vt::Buffer;
    tessel::Status status = GetIntoObject(registry, key, request, typeId, size, buffer.get());
    if (Failed(status)) {
        return {registry.ErrorOf(status), {}};
    }
    return {std::nullopt, ShowValue(Utf8FromWide(request.nameGiven), typeId, size, buffer.bytes())};
}

// Raw: as a listing shows the value, text read again as wide text.
GetResult ReadAsListed(const tessel::reg::Key& key, const GetArguments& request) {
    ReadShown read = ReadForListing(key, request.name, request.options.emptyNameAnyType);
    if (read.failure) {
        return {read.failure, {}};
    }
    read.value.name = Utf8FromWide(request.nameGiven);
    return {std::nullopt, std::move(read.value)};
}

GetResult ReadInForm(Session& session, const tessel::reg::Registry& registry,
                     const tessel::reg::Key& key, const GetArguments& request) {
    switch (request.form) {
        case ReadForm::Raw:
            return ReadAsListed(key, request);
        case ReadForm::Text:
            return ReadBuffered(key, request, vt::AnsiText);
        case ReadForm::WideText:
            return ReadBuffered(key, request, vt::WideText);
        case ReadForm::String:
            return ReadStringObject(session, registry, key, request);
        case ReadForm::Object:
            return ReadSample(session, registry, key, request);
        case ReadForm::Buffer:
            return ReadBufferObject(session, registry, key, request);
    }
    return {Error{win32_reg::ERR_BAD_PARAMETER, 0}, {}};
}

uint32_t RequestedId(ReadForm form) {
    switch (form) {
        case ReadForm::Raw:
            return vt::Default;
        case ReadForm::Text:
            return vt::AnsiText;
        case ReadForm::WideText:
            return vt::WideText;
        case ReadForm::String:
            return vt::StringObject;
        case ReadForm::Object:
            return vt::Serialized;
        case ReadForm::Buffer:
            return vt::Buffer;
    }
    return vt::Default;
}

GetResult Read(Session& session, const tessel::reg::Registry& registry, const tessel::reg::Key& key,
               const GetArguments& request) {
    GetResult read = ReadInForm(session, registry, key, request);
    if (read.failure || read.value.other || read.value.typeId != RequestedId(request.form)) {
        return read;
    }
    // The requested id came back: the module leaves it for a type it does not name, so the
    // bytes may be no text, binary or buffer at all.
    tessel::reg::Result<bool> other =
        IsOtherType(key, request.name, request.options.emptyNameAnyType);
    if (!other) {
        return {other.error(), {}};
    }
    // Shown as a listing shows it: "other", the bytes of a raw read in hex.
    return *other ? ReadAsListed(key, request) : std::move(read);
}

}  // namespace

CommandResult RunGet(Session& session, const GetArguments& request) {
    CommandResult result;
    auto opened = session.OpenKey(request.options, true, request.path);
    if ((result.failure = ErrorIn(opened))) {
        return result;
    }
    GetResult read = Read(session, opened->registry, opened->key(), request);
    if ((result.failure = read.failure)) {
        if (result.failure->status == win32_reg::ERR_KEY_NOT_FOUND) {
            result.message = "value not found";  // the key was opened
        } else if (result.failure->status == win32_reg::ERR_BAD_PARAMETER && request.name.empty() &&
                   !request.options.emptyNameAnyType) {
            result.message =
                "the module reads the default value only as text without --empty-name-any-type";
        } else if (result.failure->status == win32_reg::ERR_TYPE_MISMATCH) {
            // Say what the value is, as the raw read shows it.
            const GetResult raw = ReadAsListed(opened->key(), request);
            result.message =
                "the value is " +
                (raw.failure ? std::string("of another type") : "of type " + TypeLabel(raw.value)) +
                ", which --as " + ReadFormName(request.form) + " does not read";
        }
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
        result.out = ValueLine(0, read.value);
    }
    return result;
}

}  // namespace tessel_reg
