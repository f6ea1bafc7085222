#include "input_file.h"

#include <windows.h>

#include "encoding.h"

namespace tessel_reg {
namespace {

constexpr DWORD PIECE = 1 << 16;

// Reads to the end: end of file, or a pipe whose writer closed it.
bool ReadToEnd(HANDLE handle, std::vector<std::byte>& out, uint32_t& winError) {
    for (;;) {
        const size_t at = out.size();
        out.resize(at + PIECE);
        DWORD read = 0;
        if (!ReadFile(handle, out.data() + at, PIECE, &read, nullptr)) {
            out.resize(at);
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) {
                return true;
            }
            winError = error;
            return false;
        }
        out.resize(at + read);
        if (read == 0) {
            return true;
        }
    }
}

}  // namespace

std::optional<std::vector<std::byte>> ReadInput(std::wstring_view file, uint32_t& winError) {
    std::vector<std::byte> bytes;
    winError = 0;
    if (file == L"-") {
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        // A process without a standard input gets null here and no error code, so one is supplied.
        if (in == nullptr || in == INVALID_HANDLE_VALUE) {
            winError = ERROR_INVALID_HANDLE;
            return std::nullopt;
        }
        if (!ReadToEnd(in, bytes, winError)) {
            return std::nullopt;
        }
        return bytes;
    }
    // A string_view need not end in a null, which CreateFileW requires.
    const std::wstring path(file);
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        winError = GetLastError();
        return std::nullopt;
    }
    const bool read = ReadToEnd(handle, bytes, winError);
    CloseHandle(handle);
    if (!read) {
        return std::nullopt;
    }
    return bytes;
}

std::string InputName(std::wstring_view file) {
    return file == L"-" ? std::string("stdin") : Utf8FromWide(file);
}

}  // namespace tessel_reg
