/*
 * Folds Windows error codes into a few module statuses, so the original code cannot be recovered
 * from the result.
 */
#include "frame/win_error.h"

#include <windows.h>

namespace win32_reg {

Status MapWinError(uint32_t winError) {
    switch (winError) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_BAD_PATHNAME:
        case ERROR_NO_MORE_ITEMS:
            return ERR_KEY_NOT_FOUND;
        case ERROR_ACCESS_DENIED:
            return ERR_ACCESS_DENIED;
        case ERROR_NOT_ENOUGH_MEMORY:
            return ERR_NO_MEMORY;
        case ERROR_INVALID_PARAMETER:
            return ERR_BAD_PARAMETER;
        case ERROR_MORE_DATA:
            return ERR_BUFFER_TOO_SMALL;
        // An unlisted code still counts as a failure: ERROR_INVALID_HANDLE, for one, gives
        // 0x80000040.
        default:
            return ERR_UNEXPECTED;
    }
}

}  // namespace win32_reg
