#include "util/code_page.h"

#include <climits>

namespace win32_reg {

namespace {

// The thread's last error after a failed conversion; `fallback` when it holds none.
LONG LastErrorOr(LONG fallback) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? static_cast<LONG>(error) : fallback;
}

}  // namespace

bool AnsiIsUtf8() {
    return GetACP() == CP_UTF8;
}

LONG ExactAnsi(const wchar_t* wide, uint32_t count, char* out, uint32_t capacity, uint32_t* bytes) {
    *bytes = 0;
    if (count == 0) {
        return ERROR_SUCCESS;
    }
    if (count > INT_MAX) {
        return ERROR_INVALID_PARAMETER;
    }
    // UTF-8 reports what it cannot convert; the other code pages report the default
    // character they put in place of it, and with WC_NO_BEST_FIT_CHARS that covers every
    // character that would not convert back to itself.
    const bool utf8 = AnsiIsUtf8();
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    const int room = out != nullptr ? static_cast<int>(capacity < INT_MAX ? capacity : INT_MAX) : 0;
    const int converted = WideCharToMultiByte(CP_ACP, flags, wide, static_cast<int>(count), out,
                                              room, nullptr, utf8 ? nullptr : &usedDefault);
    if (converted <= 0) {
        return LastErrorOr(ERROR_NO_UNICODE_TRANSLATION);
    }
    if (usedDefault) {
        return ERROR_NO_UNICODE_TRANSLATION;
    }
    *bytes = static_cast<uint32_t>(converted);
    return ERROR_SUCCESS;
}

LONG WideFromAnsi(const char* ansi, uint32_t count, wchar_t* out, uint32_t capacity,
                  uint32_t* units) {
    *units = 0;
    if (count == 0) {
        return ERROR_SUCCESS;
    }
    if (count > INT_MAX || capacity > INT_MAX) {
        return ERROR_INVALID_PARAMETER;
    }
    const int written = MultiByteToWideChar(CP_ACP, 0, ansi, static_cast<int>(count), out,
                                            static_cast<int>(capacity));
    if (written <= 0) {
        return LastErrorOr(ERROR_INVALID_PARAMETER);
    }
    *units = static_cast<uint32_t>(written);
    return ERROR_SUCCESS;
}

}  // namespace win32_reg
