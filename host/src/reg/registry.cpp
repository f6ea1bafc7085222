#include "tessel/reg/registry.h"

#include <windows.h>

#include "call_support.h"
#include "frame/status.h"

namespace tessel::reg {

using win32_reg::Failed;

Result<void> LoadModule(Host& host, const std::filesystem::path& dll) {
    SetLastError(0);
    Status status = host.Load(dll.empty() ? Host::ModuleDirectory() / "WIN32_REG.dll" : dll);
    if (Failed(status)) {
        return Error{status, GetLastError()};
    }
    return {};
}

Result<Registry> Registry::Open(Host& host, std::string_view rootPath, const Options& options) {
    std::optional<std::string> path = CText(rootPath);
    if (!path) {
        return Refused(win32_reg::ERR_BAD_PARAMETER);
    }
    auto [status, created] = RegistryObject::Create(host);
    if (Failed(status)) {
        return Refused(status);
    }
    Registry registry;
    registry.object_ = std::make_unique<RegistryObject>(std::move(created));
    const RegistryObject& object = *registry.object_;
    status = object.SetReadOnly(options.readOnly);
    if (!Failed(status) && options.view == View::Bits32) {
        status = object.SetWow64Key32(true);
    }
    if (!Failed(status) && options.view == View::Bits64) {
        status = object.SetWow64Key64(true);
    }
    if (!Failed(status) && options.emptyNameAnyType) {
        status = object.SetEmptyNameAnyType(true);
    }
    if (!Failed(status) && options.clean) {
        status = object.SetClean(1);
    }
    if (!Failed(status)) {
        status = object.SetRootPoint(*path);
    }
    if (!Failed(status)) {
        status = object.Ready();
    }
    if (Failed(status)) {
        return reg::ErrorOf(object, status);
    }
    registry.root_ = Key(object, nullptr);
    return registry;
}

Result<void> Registry::Clean() const {
    if (!object_) {
        return Refused(win32_reg::ERR_BAD_PARAMETER);
    }
    Status status = object_->Clean();
    if (Failed(status)) {
        return reg::ErrorOf(*object_, status);
    }
    return {};
}

Error Registry::ErrorOf(Status status) const {
    return object_ ? reg::ErrorOf(*object_, status) : Refused(status);
}

}  // namespace tessel::reg
