// Error: why a call of the client API failed: the module's status and the Windows code of the
// registry call behind it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/host/object.h"

namespace tessel::reg {

struct Error {
    Status status = 0;      // negative
    uint32_t winError = 0;  // the object's PROP_LAST_WIN_ERROR after the call; 0 when none
    // The module reports a missing value as ERR_KEY_NOT_FOUND, as it does a missing key. A
    // value call of the API (a read, DeleteValue) on a key the client holds open sets this:
    // the key was there, the value is what is missing.
    bool valueMissing = false;

    // ERR_KEY_NOT_FOUND for a key (opening, binding, a key call), and for a value.
    bool KeyNotFound() const;
    bool ValueNotFound() const;

    // "ERR_KEY_NOT_FOUND", or an empty view for a status without a name.
    std::string_view Name() const;
    // The status as eight hex digits in capitals after "0x": "0x8000D002".
    std::string Code() const;
    // "ERR_KEY_NOT_FOUND (0x8000D002), Windows error 2"; a status without a name shows only
    // its value.
    std::string Message() const;
};

}  // namespace tessel::reg
