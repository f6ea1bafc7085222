// The module's mapping of Windows error codes to its statuses. Module-private.
#pragma once

#include <cstdint>

#include "frame/status.h"

namespace win32_reg {

// Windows error code to status.
Status MapWinError(uint32_t winError);

}  // namespace win32_reg
