// delete PATH: the key with its tree; delete PATH --value NAME: one value. A key that does not
// exist is reported, not created by the writable object.
#include "commands.h"
#include "confirm.h"
#include "json_writer.h"
#include "key_walk.h"
#include "encoding.h"
#include "root_path.h"
#include "tessel/reg.h"

namespace tessel_reg {
namespace {

std::optional<Error> CheckExists(Session& session, const DeleteArguments& request) {
    return ErrorIn(session.OpenKey(ExistenceCheckOptions(request.options), true, request.path));
}

std::optional<Error> DeleteValue(Session& session, const DeleteArguments& request) {
    auto opened = session.OpenKey(request.options, false, request.path);
    if (!opened) {
        return opened.error();
    }
    return ErrorIn(opened->key().DeleteValue(*request.valueToDelete));
}

// Every value, by the names the registry lists; the sub-keys stay.
std::optional<Error> DeleteValues(Session& session, const DeleteArguments& request) {
    auto opened = session.OpenKey(request.options, false, request.path);
    if (!opened) {
        return opened.error();
    }
    Names names = Collect(opened->key().ValueNames());
    if (names.failure) {
        return names.failure;
    }
    for (const std::string& name : names.names) {
        if (std::optional<Error> failure = ErrorIn(opened->key().DeleteValue(name))) {
            return failure;
        }
    }
    return std::nullopt;
}

std::optional<Error> DeleteKey(Session& session, const DeleteArguments& request) {
    return DeleteKeyTree(session, request.options, request.path);
}

}  // namespace

// Through the parent key; a key right below its hive has none that the module takes as a
// root, so the key itself is the root and goes as its own empty-named sub-key.
std::optional<Error> DeleteKeyTree(Session& session, const ObjectOptions& options,
                                   const PathArgument& path) {
    const std::optional<PathArgument::Split>& split = path.split;
    if (split && tessel::reg::IsLongKeyPath(path.ansi)) {
        std::optional<ParentSplit> wide = SplitParent(path.given);
        PathArgument parent{wide->parent, split->parent, std::nullopt};
        auto opened = session.OpenKey(options, false, parent);
        if (!opened) {
            return opened.error();
        }
        return ErrorIn(opened->key().DeleteKey(split->leaf));
    }
    const std::string& root = split ? split->parent : path.ansi;
    const std::string leaf = split ? split->leaf : std::string();
    auto registry = session.Open(options, false, root);
    if (!registry) {
        return registry.error();
    }
    return ErrorIn(registry->Root().DeleteKey(leaf));
}

CommandResult RunDelete(Session& session, const DeleteArguments& request) {
    CommandResult result;
    if ((result.failure = CheckExists(session, request))) {
        return result;
    }
    if (!(request.valueToDelete ? GoAheadDeletingValue(session, request, result)
          : request.allValues   ? GoAheadDeletingValues(session, request, result)
                                : GoAhead(session, request, result))) {
        return result;
    }
    result.failure = request.valueToDelete ? DeleteValue(session, request)
                     : request.allValues   ? DeleteValues(session, request)
                                           : DeleteKey(session, request);
    if (request.valueToDelete && result.failure && result.failure->ValueNotFound()) {
        result.message = "value not found";
    }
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
