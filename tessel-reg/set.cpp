// set PATH NAME TYPE DATA, set PATH --new TYPE DATA: one value written in a host type; --new
// lets the module name a new value.
#include <optional>
#include <string>

#include "commands.h"
#include "confirm.h"
#include "encoding.h"
#include "json_writer.h"
#include "tessel/reg.h"

namespace tessel_reg {
namespace {

// The value through the API's write for its form: bytes, or a host object made for them.
std::optional<Error> WriteData(const tessel::reg::Key& key, const std::string& name,
                               const ValueData& data) {
    switch (data.form) {
        case DataForm::Bytes:
            return ErrorIn(key.Write(name, data.typeId, data.bytes));
        case DataForm::StringObject:
            return ErrorIn(
                key.WriteStringObject(name, std::u16string(data.text.begin(), data.text.end())));
        case DataForm::Sample:
            return ErrorIn(key.WriteSample(name, data.bytes));
        case DataForm::Buffer:
            return ErrorIn(key.WriteBufferObject(name, data.bytes));
    }
    return Error{tessel::reg::ERR_BAD_PARAMETER, 0};
}

}  // namespace

CommandResult RunSet(Session& session, const SetArguments& request) {
    CommandResult result;
    if (!GoAheadEmptying(session, request.force, request.path, request.options, result)) {
        return result;
    }
    auto opened = session.OpenKey(request.options, false, request.path);
    if ((result.failure = ErrorIn(opened))) {
        return result;
    }
    if (request.keyOnly) {
        if (request.json) {
            JsonWriter json;
            json.BeginObject().Member("path", ShownPath(request.path)).EndObject();
            result.out = json.text() + "\n";
        }
        return result;
    }
    const tessel::reg::Key& key = opened->key();
    const ValueData& data = request.data;
    const uint32_t typeId = data.typeId;
    std::string name = Utf8FromWide(request.nameGiven);
    // What the module is handed: a string object counts its text's units and the zero.
    const auto size = static_cast<uint32_t>(data.form == DataForm::StringObject
                                                ? (data.text.size() + 1) * sizeof(wchar_t)
                                                : data.bytes.size());
    if (request.newValue) {
        // The module names the value.
        tessel::reg::Result<std::string> added = key.WriteNew(
            typeId, data.form == DataForm::StringObject ? Utf16LeBytes(data.text) : data.bytes);
        if ((result.failure = ErrorIn(added))) {
            return result;
        }
        name = Utf8FromAnsi(*added);
    } else if ((result.failure = WriteData(key, request.name, data))) {
        return result;
    }
    if (request.json) {
        JsonWriter json;
        json.BeginObject().Member("path", ShownPath(request.path));
        json.Member("name", name);
        json.Member("typeId", uint64_t{typeId});
        json.Member("size", uint64_t{size});
        json.EndObject();
        result.out = json.text() + "\n";
    } else if (request.newValue) {
        result.out = name + "\n";
    }
    return result;
}

}  // namespace tessel_reg
