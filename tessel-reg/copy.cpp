// copy SRC DST: SRC's values and sub-keys, depth first, into DST (created when missing).
#include "commands.h"
#include "frame/status.h"
#include "json_writer.h"

namespace tessel_reg {

CommandResult RunCopy(Session& session, const Request& request) {
    CommandResult result;
    tessel::RegistryObject source;
    if ((result.failure = session.Open(request.options, true, request.path.ansi, source))) {
        return result;
    }
    tessel::RegistryObject destination;
    if ((result.failure = session.Open(request.destinationOptions, false, request.destination.ansi,
                                       destination))) {
        return result;
    }
    tessel::Status status = source.CopyKey(nullptr, destination.get(), nullptr);
    if (win32_reg::Failed(status)) {
        // Each side keeps the Windows code of its own last registry call: the source's when
        // its read failed, else the destination's.
        Failure failure = FailureOf(source, status);
        if (failure.winError == 0) {
            failure = FailureOf(destination, status);
        }
        result.failure = failure;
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
