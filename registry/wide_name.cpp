/*
 * Converts an ANSI name and its terminator to UTF-16, reserving the storage before the conversion
 * writes into it.
 */
#include "registry/wide_name.h"

#include "registry/store_result.h"
#include "util/code_page.h"

namespace win32_reg {

Status WideName::Convert(const char* name) {
    if (name == nullptr) {
        name = "";
    }
    // Every byte makes at most one UTF-16 unit.
    const auto bytes = static_cast<uint32_t>(lstrlenA(name)) + 1;
    Status status = wide_.Reserve(bytes);
    if (Failed(status)) {
        return status;
    }
    uint32_t units = 0;
    LONG result = WideFromAnsi(name, bytes, wide_.get(), wide_.capacity(), &units);
    if (result != ERROR_SUCCESS) {
        // Leaves get() with an empty, terminated name instead of whatever the failed conversion
        // had written.
        wide_.get()[0] = L'\0';
        return StoreResult(StateOf(object_)->lastWinError, result);
    }
    return 0;
}

}  // namespace win32_reg
