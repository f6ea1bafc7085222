// Names of the status codes, for trace output and test messages.
#pragma once

#include <string_view>

#include "frame/host/object.h"

namespace tessel {

// The name of one of the thirteen codes ("ERR_KEY_NOT_FOUND"), or an empty view for any
// other value, 0 included.
std::string_view StatusName(Status status);

}  // namespace tessel
