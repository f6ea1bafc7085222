// The program's host: loads the module from the program's folder and makes the Registry
// objects the commands work with, configured from the command line and made ready.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "command_line.h"
#include "tessel/host.h"
#include "tessel/reg.h"

namespace tessel_reg {

using tessel::reg::Error;

// The error of a result that failed.
template <class T>
std::optional<Error> ErrorIn(const tessel::reg::Result<T>& result) {
    return result ? std::nullopt : std::optional<Error>(result.error());
}

using tessel::reg::OpenedKey;

// Why an object cannot be bound to a long key path (tessel::reg::IsLongKeyPath) with PROP_CLEAN
// (clean, --clean).
std::string LongPathMessage();

class Session {
  public:
    // traceLevel: host trace lines up to this level go to stderr.
    explicit Session(std::optional<uint32_t> traceLevel);

    // WIN32_REG.dll from the program's own folder.
    std::optional<Error> Load();

    // A Registry object bound to path with the options applied, made ready: read-only unless
    // the options say otherwise (readOnlyByDefault: the command's default for it), the view
    // and name flags, PROP_CLEAN. A hive alone ("hkcu") gives a read-only object on the hive.
    tessel::reg::Result<tessel::reg::Registry> Open(const ObjectOptions& options,
                                                    bool readOnlyByDefault, std::string_view path);

    // The same for a command's key, given as the command line's path: a path of any length
    // (up to the registry's own limits). PROP_CLEAN applies to the object's root key, so a long
    // path with options.clean is refused (ERR_BAD_PARAMETER, and refusal() says why).
    tessel::reg::Result<OpenedKey> OpenKey(const ObjectOptions& options, bool readOnlyByDefault,
                                           const PathArgument& path);

    tessel::Host& host() { return host_; }
    // Why the last OpenKey refused, in words; empty when it did not.
    const std::string& refusal() const { return refusal_; }

  private:
    tessel::Host host_;
    std::string refusal_;
};

}  // namespace tessel_reg
