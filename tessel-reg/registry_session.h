// The program's host: loads the module from the program's folder and makes the Registry
// objects the commands work with, configured from the command line and made ready.
#pragma once

#include <cstdint>
#include <optional>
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

    tessel::Host& host() { return host_; }

  private:
    tessel::Host host_;
};

}  // namespace tessel_reg
