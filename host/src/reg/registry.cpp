#include "tessel/reg/registry.h"

#include <windows.h>

#include "call_support.h"
#include "frame/status.h"

namespace tessel::reg {

using win32_reg::Failed;

Result<void> LoadModule(Host& host, const std::filesystem::path& dll) {
    // Cleared so that the code stored with a failure below is not left over from an earlier call
    // on this thread.
    SetLastError(0);
    Status status = host.Load(dll.empty() ? Host::ModuleDirectory() / "WIN32_REG.dll" : dll);
    if (Failed(status)) {
        return Error{status, GetLastError()};
    }
    return {};
}

namespace {

// Makes a new object of the module and sets the options' properties on it.
Status CreateWithOptions(Host& host, const Options& options, std::unique_ptr<RegistryObject>& out) {
    auto [status, created] = RegistryObject::Create(host);
    if (Failed(status)) {
        return status;
    }
    out = std::make_unique<RegistryObject>(std::move(created));
    const RegistryObject& object = *out;
    status = object.SetReadOnly(options.ReadOnlyOr(true));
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
    return status;
}

}  // namespace

Result<Registry> Registry::Make(Host& host, const Options& options, const std::string* rootPath,
                                HKEY root) {
    Registry registry;
    Status status = CreateWithOptions(host, options, registry.object_);
    // Without an object there is nothing to ask for details, so the bare status is reported.
    if (!registry.object_) {
        return Refused(status);
    }
    const RegistryObject& object = *registry.object_;
    if (!Failed(status) && rootPath != nullptr) {
        status = object.SetRootPoint(*rootPath);
    }
    if (!Failed(status)) {
        status = object.Ready();
    }
    if (Failed(status)) {
        return reg::ErrorOf(object, status);
    }
    // The object sits on the heap behind object_, so its address stays the same when the registry
    // is moved out to the caller.
    registry.root_ = Key(object, root);
    return registry;
}

Result<Registry> Registry::Open(Host& host, std::string_view rootPath, const Options& options) {
    std::optional<std::string> path = CText(rootPath);
    if (!path) {
        return Refused(win32_reg::ERR_BAD_PARAMETER);
    }
    return Make(host, options, &*path, nullptr);
}

Result<Registry> Registry::OpenHive(Host& host, HKEY hive, const Options& options) {
    if (!options.ReadOnlyOr(true) || options.clean) {
        return Refused(win32_reg::ERR_BAD_PARAMETER);
    }
    return Make(host, options, nullptr, hive);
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
