// Registry: one Registry object of the module, bound to a root key by path, and its root key.
//
//     tessel::Host host;
//     if (auto loaded = tessel::reg::LoadModule(host); !loaded) { ... loaded.error() ... }
//     auto registry = tessel::reg::Registry::Open(host, "hkcu\\Software\\Example", {.readOnly =
//     false}); if (!registry) { ... registry.error().Message() ... } const tessel::reg::Key& root =
//     registry->Root(); root.WriteU32("Count", 3);
//
// The object is closed when the Registry goes; keys opened through it must go first.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "tessel/client/registry_object.h"
#include "tessel/host.h"
#include "tessel/reg/key.h"
#include "tessel/reg/options.h"
#include "tessel/reg/result.h"

namespace tessel::reg {

// Loads the module into host: WIN32_REG.dll from the running program's folder unless dll
// names another. A failure carries GetLastError() of the load.
Result<void> LoadModule(Host& host, const std::filesystem::path& dll = {});

class Registry {
  public:
    Registry() = default;
    ~Registry() = default;
    Registry(Registry&&) noexcept = default;
    Registry& operator=(Registry&&) noexcept = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // A new object of the loaded module with the options applied, bound to rootPath (a hive
    // name, short or long, then the key's path: "hkcu\\Software\\Example") and made ready. A
    // read-only object fails with ERR_KEY_NOT_FOUND when the key does not exist.
    static Result<Registry> Open(Host& host, std::string_view rootPath,
                                 const Options& options = {});
    // A read-only object bound to no path, whose root key is the predefined hive key (the
    // module binds no root path to a hive alone), made ready: the key's handle is the hive's,
    // which no one closes. Options that write (readOnly false, clean) are refused with
    // ERR_BAD_PARAMETER.
    static Result<Registry> OpenHive(Host& host, HKEY hive, const Options& options = {});

    explicit operator bool() const { return object_ != nullptr; }
    // The root key; it lives as long as the Registry.
    const Key& Root() const { return root_; }
    // Removes every sub-key and value of the root key; the key stays.
    Result<void> Clean() const;

    // The raw layer, for what this API does not cover (the by-index methods, other
    // properties).
    const RegistryObject& object() const { return *object_; }
    // The Error of a failed call of the raw layer on this object: status and the object's
    // PROP_LAST_WIN_ERROR.
    Error ErrorOf(Status status) const;

  private:
    // A new object with the options, bound to rootPath when there is one, made ready; root is
    // the handle its root Key stands for (null: the object's own root key).
    static Result<Registry> Make(Host& host, const Options& options, const std::string* rootPath,
                                 HKEY root);

    std::unique_ptr<RegistryObject> object_;  // where its keys find it
    Key root_;
};

}  // namespace tessel::reg
