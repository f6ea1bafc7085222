// get PATH NAME [--as FORM]: one value, read in the form the requested type id selects.
#include <cstring>
#include <string>

#include "commands.h"
#include "encoding.h"
#include "output.h"
#include "value_reader.h"
#include "tessel/reg.h"

namespace tessel_reg {
namespace {

namespace vt = tessel::reg::value_type;

// Either failure is set and value is left default-constructed, or failure is empty and value is
// ready to print. RunGet tests failure before it touches value.
struct GetResult {
    std::optional<Error> failure;
    ShownValue value;
};

GetResult ReadBuffered(const tessel::reg::Key& key, const GetArguments& request,
                       uint32_t requestedId) {
    tessel::reg::Result<tessel::reg::Value> read = key.Read(request.name, requestedId);
    if (!read) {
        return {read.error(), {}};
    }
    return {std::nullopt,
            ShowValue(Utf8FromWide(request.nameGiven), read->typeId, read->size, read->bytes)};
}

// Into a host string object.
GetResult ReadStringObject(const tessel::reg::Key& key, const GetArguments& request) {
    tessel::reg::Result<tessel::reg::Value> read = key.ReadStringObject(request.name);
    if (!read) {
        return {read.error(), {}};
    }
    std::wstring text(read->bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), read->bytes.data(), text.size() * sizeof(wchar_t));
    return {std::nullopt, ShowText(Utf8FromWide(request.nameGiven), read->typeId, read->size,
                                   Utf8FromWide(text))};
}

// Deserialized into a host sample object; shown as the payload the sample then holds.
GetResult ReadSample(const tessel::reg::Key& key, const GetArguments& request) {
    tessel::reg::Result<tessel::reg::Value> read = key.ReadSample(request.name);
    if (!read) {
        return {read.error(), {}};
    }
    ShownValue value =
        ShowValue(Utf8FromWide(request.nameGiven), read->typeId, read->size, read->bytes);
    value.kind = ShownValue::Kind::Hex;
    value.text = HexOf(read->bytes);
    return {std::nullopt, std::move(value)};
}

// Into a buffer object, which the module grows to the value's size.
GetResult ReadBufferObject(const tessel::reg::Key& key, const GetArguments& request) {
    tessel::reg::Result<tessel::reg::Value> read = key.ReadBufferObject(request.name);
    if (!read) {
        return {read.error(), {}};
    }
    return {std::nullopt,
            ShowValue(Utf8FromWide(request.nameGiven), read->typeId, read->size, read->bytes)};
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

GetResult ReadInForm(const tessel::reg::Key& key, const GetArguments& request) {
    switch (request.form) {
        case ReadForm::Raw:
            return ReadAsListed(key, request);
        case ReadForm::Text:
            return ReadBuffered(key, request, vt::AnsiText);
        case ReadForm::WideText:
            return ReadBuffered(key, request, vt::WideText);
        case ReadForm::String:
            return ReadStringObject(key, request);
        case ReadForm::Object:
            return ReadSample(key, request);
        case ReadForm::Buffer:
            return ReadBufferObject(key, request);
    }
    return {Error{tessel::reg::ERR_BAD_PARAMETER, 0}, {}};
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

GetResult Read(const tessel::reg::Key& key, const GetArguments& request) {
    GetResult read = ReadInForm(key, request);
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
    GetResult read = Read(opened->key(), request);
    if ((result.failure = read.failure)) {
        if (result.failure->ValueNotFound()) {
            result.message = "value not found";
        } else if (result.failure->status == tessel::reg::ERR_BAD_PARAMETER &&
                   request.name.empty() && !request.options.emptyNameAnyType) {
            result.message =
                "the module reads the default value only as text without --empty-name-any-type";
        } else if (result.failure->status == tessel::reg::ERR_TYPE_MISMATCH) {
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
