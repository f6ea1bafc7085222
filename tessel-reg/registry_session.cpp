#include "registry_session.h"

#include <windows.h>

#include <string>

#include "frame/status.h"

namespace tessel_reg {

using win32_reg::Failed;

Failure FailureOf(const tessel::RegistryObject& object, tessel::Status status) {
    auto [errorStatus, winError] = object.LastWinError();
    return {status, Failed(errorStatus) ? 0u : winError};
}

Session::Session(std::optional<uint32_t> traceLevel) {
    if (traceLevel) {
        host_.trace().SetPrintLevel(*traceLevel);
    }
}

std::optional<Failure> Session::Load() {
    SetLastError(0);
    tessel::Status status = host_.Load(tessel::Host::ModuleDirectory() / "WIN32_REG.dll");
    if (Failed(status)) {
        return Failure{status, GetLastError()};
    }
    return std::nullopt;
}

std::optional<Failure> Session::Open(const ObjectOptions& options, bool readOnlyByDefault,
                                     std::string_view path, tessel::RegistryObject& out) {
    auto [status, object] = tessel::RegistryObject::Create(host_);
    if (Failed(status)) {
        return Failure{status, 0};
    }
    out = std::move(object);
    status = out.SetReadOnly(options.readOnly.value_or(readOnlyByDefault));
    if (!Failed(status) && options.view == View::Bits32) {
        status = out.SetWow64Key32(true);
    }
    if (!Failed(status) && options.view == View::Bits64) {
        status = out.SetWow64Key64(true);
    }
    if (!Failed(status) && options.emptyNameAnyType) {
        status = out.SetEmptyNameAnyType(true);
    }
    if (!Failed(status) && options.clean) {
        status = out.SetClean(1);
    }
    if (!Failed(status)) {
        status = out.SetRootPoint(path);
    }
    if (!Failed(status)) {
        status = out.Ready();
    }
    if (Failed(status)) {
        return FailureOf(out, status);
    }
    return std::nullopt;
}

}  // namespace tessel_reg
