// delete PATH: the key with its tree; delete PATH --value NAME: one value. A key that does not
// exist is reported, not created by the writable object.
#include "commands.h"
#include "frame/status.h"
#include "json_writer.h"
#include "encoding.h"

namespace tessel_reg {
namespace {

using win32_reg::Failed;

std::optional<Failure> CheckExists(Session& session, const Request& request) {
    tessel::RegistryObject check;
    return session.Open(ExistenceCheckOptions(request.options), true, request.path.ansi, check);
}

std::optional<Failure> DeleteValue(Session& session, const Request& request) {
    tessel::RegistryObject registry;
    if (std::optional<Failure> failure =
            session.Open(request.options, false, request.path.ansi, registry)) {
        return failure;
    }
    tessel::Status status = registry.DeleteValue(nullptr, request.valueToDelete->c_str());
    return Failed(status) ? std::optional(FailureOf(registry, status)) : std::nullopt;
}

// Through the parent key; a key right below its hive has none that the module takes as a
// root, so the key itself is the root and goes as its own empty-named sub-key.
std::optional<Failure> DeleteKey(Session& session, const Request& request) {
    const std::optional<PathArgument::Split>& split = request.path.split;
    const std::string& root = split ? split->parent : request.path.ansi;
    const std::string leaf = split ? split->leaf : std::string();
    tessel::RegistryObject registry;
    if (std::optional<Failure> failure = session.Open(request.options, false, root, registry)) {
        return failure;
    }
    tessel::Status status = registry.DeleteKey(nullptr, leaf.c_str());
    return Failed(status) ? std::optional(FailureOf(registry, status)) : std::nullopt;
}

}  // namespace

CommandResult RunDelete(Session& session, const Request& request) {
    CommandResult result;
    if ((result.failure = CheckExists(session, request))) {
        return result;
    }
    result.failure =
        request.valueToDelete ? DeleteValue(session, request) : DeleteKey(session, request);
    if (!result.failure && request.json) {
        JsonWriter json;
        json.BeginObject().Member("path", ShownPath(request.path));
        if (request.valueToDelete) {
            json.Member("value", Utf8FromWide(request.valueToDeleteGiven));
        }
        json.EndObject();
        result.out = json.text() + "\n";
    }
    return result;
}

}  // namespace tessel_reg
