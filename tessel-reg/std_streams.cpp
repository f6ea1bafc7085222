#include "std_streams.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "encoding.h"

namespace tessel_reg {
namespace {

// Consoles take large writes badly: pieces of this many UTF-16 units.
constexpr size_t CONSOLE_PIECE = 8192;

// A listing's gathered output is written at this size, or after this many milliseconds.
constexpr size_t STREAM_PIECE = 64 * 1024;
constexpr DWORD STREAM_MILLIS = 200;

DWORD WriteConsoleText(HANDLE console, std::wstring_view text) {
    while (!text.empty()) {
        size_t piece = std::min(text.size(), CONSOLE_PIECE);
        if (piece < text.size() && IS_HIGH_SURROGATE(text[piece - 1])) {
            --piece;  // a surrogate pair stays together
        }
        DWORD written = 0;
        if (!WriteConsoleW(console, text.data(), static_cast<DWORD>(piece), &written, nullptr)) {
            return GetLastError();
        }
        if (written == 0) {
            return ERROR_WRITE_FAULT;
        }
        text.remove_prefix(std::min<size_t>(written, text.size()));
    }
    return 0;
}

// No handle (a program started without standard output) takes the text as written.
DWORD WriteTo(DWORD which, std::string_view utf8) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || utf8.empty()) {
        return 0;
    }
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        return WriteConsoleText(handle, WideFromUtf8(utf8));
    }
    while (!utf8.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr)) {
            return GetLastError();
        }
        if (written == 0) {
            return ERROR_WRITE_FAULT;
        }
        utf8.remove_prefix(written);
    }
    return 0;
}

}  // namespace

unsigned long WriteStdout(std::string_view utf8) {
    return WriteTo(STD_OUTPUT_HANDLE, utf8);
}

void WriteStderr(std::string_view utf8) {
    WriteTo(STD_ERROR_HANDLE, utf8);
}

void StdoutStream::Append(std::string_view utf8) {
    pending_ += utf8;
    if (pending_.size() >= STREAM_PIECE || GetTickCount() - lastFlush_ >= STREAM_MILLIS) {
        Flush();
    }
}

void StdoutStream::Flush() {
    if (error_ == 0) {
        error_ = WriteStdout(pending_);
    }
    pending_.clear();
    lastFlush_ = GetTickCount();
}

}  // namespace tessel_reg
