#include "std_streams.h"

#include <windows.h>

#include <string>

#include "encoding.h"

namespace tessel_reg {
namespace {

void WriteTo(DWORD which, std::string_view utf8) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || utf8.empty()) {
        return;
    }
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        std::wstring wide = WideFromUtf8(utf8);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    while (!utf8.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) ||
            written == 0) {
            return;
        }
        utf8.remove_prefix(written);
    }
}

}  // namespace

void WriteStdout(std::string_view utf8) {
    WriteTo(STD_OUTPUT_HANDLE, utf8);
}

void WriteStderr(std::string_view utf8) {
    WriteTo(STD_ERROR_HANDLE, utf8);
}

}  // namespace tessel_reg
