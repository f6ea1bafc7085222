// copy SRC DST: SRC's values and sub-keys, depth first, into DST (created when missing).
#include "commands.h"
#include "confirm.h"
#include "encoding.h"
#include "json_writer.h"
#include "key_walk.h"
#include "tessel/reg.h"

namespace tessel_reg {
namespace {

namespace vt = tessel::reg::value_type;

// The module's copy sizes every name in its enumerators' own buffer (PROP_MAX_NAME_LEN bytes
// with the zero), so a longer name stops it.
constexpr size_t LONGEST_COPIED_NAME = tessel::reg::MAX_NAME_LEN - 1;

// Walks the source as the module's copy does (a key's values in index order, then each
// sub-key) to the first entry the module cannot copy; what stops it, in words, or nothing.
class StopFinder {
  public:
    explicit StopFinder(bool emptyNameAnyType) : emptyNameAnyType_(emptyNameAnyType) {}

    std::optional<std::string> Find(const tessel::reg::Key& key, const std::string& path,
                                    size_t depth) {
        Names values = Collect(key.ValueNames());
        for (const std::string& name : values.names) {
            const std::string shown =
                path + "\\" + (name.empty() ? "(default)" : Utf8FromAnsi(name));
            if (name.size() > LONGEST_COPIED_NAME) {
                return "stopped at value " + shown + ": its name is longer than the " +
                       std::to_string(LONGEST_COPIED_NAME) + " bytes the module's copy takes";
            }
            if (name.empty() && !emptyNameAnyType_) {
                return "stopped at value " + shown +
                       ": the module copies a default value only with --empty-name-any-type";
            }
            tessel::reg::Result<tessel::reg::Value> raw = key.Read(name, vt::Default);
            if (raw && raw->typeId == vt::Default) {
                return "stopped at value " + shown +
                       ": its type is one the module does not name, and so does not copy";
            }
        }
        Names keys = Collect(key.SubKeyNames());
        for (const std::string& name : keys.names) {
            const std::string shown = path + "\\" + Utf8FromAnsi(name);
            if (name.size() > LONGEST_COPIED_NAME) {
                return "stopped at key " + shown + ": its name is longer than the " +
                       std::to_string(LONGEST_COPIED_NAME) + " bytes the module's copy takes";
            }
        }
        for (const std::string& name : keys.names) {
            if (depth == tessel::reg::MAX_KEY_DEPTH) {
                return "stopped at key " + path + "\\" + Utf8FromAnsi(name) + ": " +
                       TooDeepMessage() + "; what came before it was copied";
            }
            tessel::reg::Result<tessel::reg::Key> sub = key.Open(name);
            if (!sub) {
                continue;
            }
            if (std::optional<std::string> found =
                    Find(*sub, path + "\\" + Utf8FromAnsi(name), depth + 1)) {
                return found;
            }
        }
        return std::nullopt;
    }

  private:
    bool emptyNameAnyType_;
};

}  // namespace

CommandResult RunCopy(Session& session, const CopyArguments& request) {
    CommandResult result;
    auto source = session.OpenKey(request.options, true, request.path);
    if ((result.failure = ErrorIn(source))) {
        return result;
    }
    if (!GoAheadEmptying(session, request.force, request.destination, request.destinationOptions,
                         result)) {
        return result;
    }
    auto destination = session.OpenKey(request.destinationOptions, false, request.destination);
    if ((result.failure = ErrorIn(destination))) {
        return result;
    }
    if ((result.failure = ErrorIn(source->key().CopyTo(destination->key())))) {
        // The module's copy refuses these without naming the entry: the walk finds it.
        const tessel::Status status = result.failure->status;
        if (status == tessel::reg::ERR_BAD_PARAMETER ||
            status == tessel::reg::ERR_BUFFER_TOO_SMALL) {
            result.message = StopFinder(request.options.emptyNameAnyType)
                                 .Find(source->key(), ShownPath(request.path), 0)
                                 .value_or(std::string());
        }
        return result;
    }
    if (request.json) {
        JsonWriter json;
        json.BeginObject();
        json.Member("source", ShownPath(request.path));
        json.Member("destination", ShownPath(request.destination));
        json.EndObject();
        result.out = json.text() + "\n";
    }
    return result;
}

}  // namespace tessel_reg
