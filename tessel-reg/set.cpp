// set PATH NAME TYPE DATA, set PATH --new TYPE DATA: one value written in a host type; --new
// lets the module name a new value.
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "commands.h"
#include "confirm.h"
#include "encoding.h"
#include "frame/status.h"
#include "json_writer.h"
#include "key_walk.h"
#include "tessel/client/buffer_object.h"
#include "tessel/client/host_object.h"

namespace tessel_reg {
namespace {

using win32_reg::Failed;

// An index no key reaches: SetValueByIndex then always makes a new value.
constexpr uint32_t kPastTheEnd = std::numeric_limits<uint32_t>::max();

// What SetValue is handed, with the host objects that hold the data for ids 56, 57 and 58.
class PreparedData {
  public:
    std::optional<Error> Prepare(Session& session, const ValueData& value) {
        switch (value.form) {
            case DataForm::Bytes:
                // An empty block still gets a valid pointer.
                data_ =
                    value.bytes.empty() ? static_cast<const void*>(&empty_) : value.bytes.data();
                size_ = static_cast<uint32_t>(value.bytes.size());
                return std::nullopt;
            case DataForm::StringObject: {
                std::u16string text(value.text.begin(), value.text.end());
                object_ = tessel::HostObject(session.host(), session.host().CreateString(text));
                if (!object_) {
                    return Error{win32_reg::ERR_NO_MEMORY, 0};
                }
                handle_ = object_.get();
                data_ = &handle_;  // the text record's first word: the string object
                size_ = static_cast<uint32_t>((text.size() + 1) * 2);
                return std::nullopt;
            }
            case DataForm::Sample:
                object_ =
                    tessel::HostObject(session.host(), session.host().CreateSample(value.bytes));
                if (!object_) {
                    return Error{win32_reg::ERR_NO_MEMORY, 0};
                }
                data_ = object_.get();  // the object itself, not a pointer to its handle
                size_ = static_cast<uint32_t>(value.bytes.size());
                return std::nullopt;
            case DataForm::Buffer: {
                buffer_.emplace(session.host().root());
                const auto size = static_cast<uint32_t>(value.bytes.size());
                if (size != 0) {
                    uint8_t* storage = buffer_->EnsureSize(size);
                    if (storage == nullptr) {
                        return Error{win32_reg::ERR_NO_MEMORY, 0};
                    }
                    std::memcpy(storage, value.bytes.data(), size);
                }
                buffer_->get()->size = size;
                data_ = buffer_->get();
                size_ = size;
                return std::nullopt;
            }
        }
        return Error{win32_reg::ERR_BAD_PARAMETER, 0};
    }

    const void* data() const { return data_; }
    uint32_t size() const { return size_; }

  private:
    const void* data_ = nullptr;
    uint32_t size_ = 0;
    std::byte empty_{0};
    tessel::HostObject object_;
    tessel::Object handle_ = nullptr;
    std::optional<tessel::BufferObject> buffer_;
};

// The name in after that before lacks.
std::optional<std::string> AddedName(const std::vector<std::string>& before,
                                     const std::vector<std::string>& after) {
    for (const std::string& name : after) {
        if (std::find(before.begin(), before.end(), name) == before.end()) {
            return name;
        }
    }
    return std::nullopt;
}

// A new value under the name the module makes for it (the value count and a GUID), found as
// the name that was not there before; nullopt with failure set when that fails.
std::optional<std::string> WriteNew(const OpenedKey& opened, uint32_t typeId,
                                    const PreparedData& data, std::optional<Error>& failure) {
    const tessel::reg::Registry& registry = opened.registry;
    Names before = Collect(opened.key().ValueNames());
    if ((failure = before.failure)) {
        return std::nullopt;
    }
    tessel::Status status = registry.object().SetValueByIndex(opened.key().handle(), kPastTheEnd,
                                                              typeId, data.data(), data.size(), 1);
    if (Failed(status)) {
        failure = registry.ErrorOf(status);
        return std::nullopt;
    }
    Names after = Collect(opened.key().ValueNames());
    if ((failure = after.failure)) {
        return std::nullopt;
    }
    std::optional<std::string> added = AddedName(before.names, after.names);
    if (!added) {
        failure = Error{win32_reg::ERR_UNEXPECTED, 0};
    }
    return added;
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
    const tessel::reg::Registry* registry = &opened->registry;
    const tessel::reg::Key& key = opened->key();
    const uint32_t typeId = request.data.typeId;
    std::string name = Utf8FromWide(request.nameGiven);
    uint32_t size = static_cast<uint32_t>(request.data.bytes.size());
    if (request.data.form == DataForm::Bytes && !request.newValue) {
        if ((result.failure = ErrorIn(key.Write(request.name, typeId, request.data.bytes)))) {
            return result;
        }
    } else {
        // Host objects as data, and a value the module names: through the object's table.
        PreparedData data;
        if ((result.failure = data.Prepare(session, request.data))) {
            return result;
        }
        size = data.size();
        if (request.newValue) {
            std::optional<std::string> added = WriteNew(*opened, typeId, data, result.failure);
            if (!added) {
                return result;
            }
            name = Utf8FromAnsi(*added);
        } else {
            tessel::Status status = registry->object().SetValue(key.handle(), request.name.c_str(),
                                                                typeId, data.data(), data.size());
            if (Failed(status)) {
                result.failure = registry->ErrorOf(status);
                return result;
            }
        }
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
