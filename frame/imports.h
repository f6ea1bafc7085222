// The import table handed to the host at load, and the destinations the host fills.
#pragma once

#include "frame/host/root.h"

namespace win32_reg {

constexpr int IMPORT_ROWS = 68;

// Rows 0 to 13 come from exporter 38, rows 14 to 67 from exporter 5, then the end row.
extern const tessel::ImportRow* const importTable;

// The two destinations the module calls.
extern tessel::FindSubstringFn FindSubstring;
extern tessel::GetPlatformLevelFn GetPlatformLevel;

}  // namespace win32_reg
