// Trace output through the host's trace function.
#pragma once

#include <cstdint>

#include "frame/status.h"

namespace win32_reg {

constexpr uint32_t TRACE_ERROR = 200;
constexpr uint32_t TRACE_FAILURE = 300;
constexpr uint32_t TRACE_INFO = 400;
constexpr uint32_t TRACE_DETAIL = 600;

// Formats are printf-like; "%terr" prints a status. Returns the trace function's status, or
// ERR_UNEXPECTED before the module is loaded or when the host has no trace function.
Status Trace(tessel::Object object, uint32_t level, const char* format, ...);

}  // namespace win32_reg
