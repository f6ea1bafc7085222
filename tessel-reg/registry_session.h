// The program's host: loads the module from the program's folder and makes the Registry
// objects the commands work with, configured from the command line and made ready.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "command_line.h"
#include "tessel/client/registry_object.h"
#include "tessel/host.h"

namespace tessel_reg {

// A failed call: the module's status and the Windows code the object recorded.
struct Failure {
    tessel::Status status = 0;
    uint32_t winError = 0;
};

// The failure of a call on object, with the object's PROP_LAST_WIN_ERROR.
Failure FailureOf(const tessel::RegistryObject& object, tessel::Status status);

class Session {
  public:
    // traceLevel: host trace lines up to this level go to stderr.
    explicit Session(std::optional<uint32_t> traceLevel);

    // WIN32_REG.dll from the program's own folder.
    std::optional<Failure> Load();

    // A Registry object bound to path with the options applied, made ready: read-only
    // unless the options say otherwise (readOnlyByDefault: the command's default for it),
    // the view and name flags, PROP_CLEAN. out holds the object even when this fails, so that
    // it is closed in every case.
    std::optional<Failure> Open(const ObjectOptions& options, bool readOnlyByDefault,
                                std::string_view path, tessel::RegistryObject& out);

    tessel::Host& host() { return host_; }

  private:
    tessel::Host host_;
};

}  // namespace tessel_reg
