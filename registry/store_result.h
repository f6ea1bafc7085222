// The one way a Windows result becomes a method's answer: it is kept as the object's last
// error (PROP_LAST_WIN_ERROR) and mapped to a status.
#pragma once

#include <windows.h>

#include <cstdint>

#include "frame/win_error.h"

namespace win32_reg {

inline Status StoreResult(int32_t& lastWinError, LONG result) {
    lastWinError = result;
    return MapWinError(static_cast<uint32_t>(result));
}

}  // namespace win32_reg
