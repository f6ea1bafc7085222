// clean PATH: every sub-key and value of an existing key goes; the key stays.
#include "commands.h"
#include "confirm.h"
#include "json_writer.h"
#include "tessel/reg.h"

namespace tessel_reg {

CommandResult RunClean(Session& session, const CleanArguments& request) {
    CommandResult result;
    if ((result.failure = ErrorIn(
             session.OpenKey(ExistenceCheckOptions(request.options), true, request.path)))) {
        return result;
    }
    if (tessel::reg::IsLongKeyPath(request.path.ansi)) {
        // Clean empties an object's root key, which the module opens in one ANSI call.
        result.failure = Error{tessel::reg::ERR_BAD_PARAMETER, 0};
        result.message = LongPathMessage();
        return result;
    }
    if (!GoAhead(session, request, result)) {
        return result;
    }
    auto registry = session.Open(request.options, false, request.path.ansi);
    if ((result.failure = ErrorIn(registry))) {
        return result;
    }
    if ((result.failure = ErrorIn(registry->Clean()))) {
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
