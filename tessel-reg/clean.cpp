// clean PATH: every sub-key and value of an existing key goes; the key stays.
#include "commands.h"
#include "frame/status.h"
#include "json_writer.h"

namespace tessel_reg {

CommandResult RunClean(Session& session, const Request& request) {
    CommandResult result;
    {
        tessel::RegistryObject check;
        if ((result.failure = session.Open(ExistenceCheckOptions(request.options), true,
                                           request.path.ansi, check))) {
            return result;
        }
    }
    tessel::RegistryObject registry;
    if ((result.failure = session.Open(request.options, false, request.path.ansi, registry))) {
        return result;
    }
    tessel::Status status = registry.Clean();
    if (win32_reg::Failed(status)) {
        result.failure = FailureOf(registry, status);
        return result;
    }
    if (request.json) {
        JsonWriter json;
        json.BeginObject().Member("path", ShownPath(request.path)).EndObject();
        result.out = json.text() + "\n";
    }
    return result;
}

}  // namespace tessel_reg
