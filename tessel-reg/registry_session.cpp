#include "registry_session.h"

#include "tessel/reg.h"

namespace tessel_reg {

std::string LongPathMessage() {
    return "key path longer than " + std::to_string(tessel::reg::LONGEST_ROOT_KEY_PATH) +
           " characters below its hive: the module's ANSI registry calls refuse it as a root path";
}

Session::Session(std::optional<uint32_t> traceLevel) {
    // Set in the constructor so that it already applies when Load runs.
    if (traceLevel) {
        host_.trace().SetPrintLevel(*traceLevel);
    }
}

std::optional<Error> Session::Load() {
    return ErrorIn(tessel::reg::LoadModule(host_));
}

tessel::reg::Result<tessel::reg::Registry> Session::Open(const ObjectOptions& options,
                                                         bool readOnlyByDefault,
                                                         std::string_view path) {
    tessel::reg::Options apply = options;
    apply.readOnly = options.ReadOnlyOr(readOnlyByDefault);
    if (HKEY hive = tessel::reg::HiveAlone(path)) {
        return tessel::reg::Registry::OpenHive(host_, hive, apply);
    }
    return tessel::reg::Registry::Open(host_, path, apply);
}

tessel::reg::Result<OpenedKey> Session::OpenKey(const ObjectOptions& options,
                                                bool readOnlyByDefault, const PathArgument& path) {
    refusal_.clear();
    if (options.clean && tessel::reg::IsLongKeyPath(path.ansi)) {
        refusal_ = LongPathMessage();
        return Error{tessel::reg::ERR_BAD_PARAMETER, 0};
    }
    tessel::reg::Options apply = options;
    apply.readOnly = options.ReadOnlyOr(readOnlyByDefault);
    return tessel::reg::OpenKey(host_, path.ansi, apply);
}

}  // namespace tessel_reg
