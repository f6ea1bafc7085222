// delete PATH: the key with its tree; delete PATH --value NAME: one value. A key that does not
// exist is reported, not created by the writable object.
#include "commands.h"
#include "json_writer.h"
#include "encoding.h"

namespace tessel_reg {
namespace {

std::optional<Error> CheckExists(Session& session, const Request& request) {
    return ErrorIn(session.Open(ExistenceCheckOptions(request.options), true, request.path.ansi));
}

std::optional<Error> DeleteValue(Session& session, const Request& request) {
    auto registry = session.Open(request.options, false, request.path.ansi);
    if (!registry) {
        return registry.error();
    }
    return ErrorIn(registry->Root().DeleteValue(*request.valueToDelete));
}

std::optional<Error> DeleteKey(Session& session, const Request& request) {
    return DeleteKeyTree(session, request.options, request.path);
}

}  // namespace

// Through the parent key; a key right below its hive has none that the module takes as a
// root, so the key itself is the root and goes as its own empty-named sub-key.
std::optional<Error> DeleteKeyTree(Session& session, const ObjectOptions& options,
                                   const PathArgument& path) {
    const std::optional<PathArgument::Split>& split = path.split;
    const std::string& root = split ? split->parent : path.ansi;
    const std::string leaf = split ? split->leaf : std::string();
    auto registry = session.Open(options, false, root);
    if (!registry) {
        return registry.error();
    }
    return ErrorIn(registry->Root().DeleteKey(leaf));
}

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
