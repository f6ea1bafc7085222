#include "registry_session.h"

#include "encoding.h"
#include "root_path.h"

namespace tessel_reg {

Session::Session(std::optional<uint32_t> traceLevel) {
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
    tessel::reg::Options apply;
    apply.readOnly = options.readOnly.value_or(readOnlyByDefault);
    apply.view = options.view;
    apply.emptyNameAnyType = options.emptyNameAnyType;
    apply.clean = options.clean;
    const PathCheck check = CheckRootPath(WideFromAnsi(path));
    if (check.problem == PathProblem::HiveRoot) {
        return tessel::reg::Registry::OpenHive(host_, check.hiveKey, apply);
    }
    return tessel::reg::Registry::Open(host_, path, apply);
}

}  // namespace tessel_reg
