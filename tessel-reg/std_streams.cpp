#include "std_streams.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "encoding.h"

namespace tessel_reg {
namespace {

// Consoles take large writes badly: pieces of this many UTF-16 units.
constexpr size_t kConsolePiece = 8192;

void WriteConsoleText(HANDLE console, std::wstring_view text) {
    while (!text.empty()) {
        size_t piece = std::min(text.size(), kConsolePiece);
        if (piece < text.size() && IS_HIGH_SURROGATE(text[piece - 1])) {
            --piece;  // a surrogate pair stays together
        }
        DWORD written = 0;
        if (!WriteConsoleW(console, text.data(), static_cast<DWORD>(piece), &written, nullptr) ||
            written == 0) {
            return;
        }
        text.remove_prefix(std::min<size_t>(written, text.size()));
    }
}

void WriteTo(DWORD which, std::string_view utf8) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || utf8.empty()) {
        return;
    }
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        WriteConsoleText(handle, WideFromUtf8(utf8));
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
