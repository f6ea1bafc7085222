// copy SRC DST: SRC's values and sub-keys, depth first, into DST (created when missing).
#include "commands.h"
#include "frame/status.h"
#include "json_writer.h"

namespace tessel_reg {

CommandResult RunCopy(Session& session, const Request& request) {
    CommandResult result;
    auto source = session.Open(request.options, true, request.path.ansi);
    if ((result.failure = ErrorIn(source))) {
        return result;
    }
    auto destination = session.Open(request.destinationOptions, false, request.destination.ansi);
    if ((result.failure = ErrorIn(destination))) {
        return result;
    }
    if ((result.failure = ErrorIn(source->Root().CopyTo(destination->Root())))) {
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
