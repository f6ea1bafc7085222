// Names of the status codes, for trace output and test messages.
#pragma once

#include <string>
#include <string_view>

#include "frame/host/object.h"

namespace tessel {

// The name of one of the thirteen codes ("ERR_KEY_NOT_FOUND"), or an empty view for any
// other value, 0 included.
std::string_view StatusName(Status status);

// The code as eight hex digits after "0x": in lower case as the trace lines give it
// ("0x8000d002"), in capitals as the client API's and the program's error lines do.
enum class HexDigits { Lower, Upper };
std::string StatusCode(Status status, HexDigits digits);

}  // namespace tessel
