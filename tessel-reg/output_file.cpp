/*
 * Fills a temporary file in the target's own folder, closes it, then moves it to the target path.
 * Once the temporary file is open, the first error stays in winError, skips the steps that no
 * longer make sense and has the temporary file deleted.
 */
#include "output_file.h"

#include <windows.h>

#include <string>
#include <vector>

namespace tessel_reg {
namespace {

// The folder of a file's full path, with its trailing backslash.
std::wstring FolderOf(const std::wstring& file, uint32_t& winError) {
    // With no buffer the call returns the length needed, or 0 on failure.
    const DWORD size = GetFullPathNameW(file.c_str(), 0, nullptr, nullptr);
    std::vector<wchar_t> full(size + 1);
    wchar_t* name = nullptr;
    if (size == 0 || GetFullPathNameW(file.c_str(), size + 1, full.data(), &name) == 0) {
        winError = GetLastError();
        return {};
    }
    std::wstring folder(full.data());
    // "C:\a\b.txt" gives "C:\a\"; the backslash stays.
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

}  // namespace

bool PathExists(std::wstring_view file) {
    return GetFileAttributesW(std::wstring(file).c_str()) != INVALID_FILE_ATTRIBUTES;
}

uint32_t WriteWholeFile(std::wstring_view file, std::span<const std::byte> bytes, bool replace) {
    const std::wstring target(file);
    uint32_t winError = 0;
    const std::wstring folder = FolderOf(target, winError);
    if (folder.empty()) {
        return winError != 0 ? winError : ERROR_INVALID_NAME;
    }
    wchar_t temp[MAX_PATH + 16];
    // With MAX_PATH at 260, a folder of 246 characters or more is refused. The 0 makes the call
    // create the file, which TRUNCATE_EXISTING below relies on.
    if (folder.size() >= MAX_PATH - 14 || GetTempFileNameW(folder.c_str(), L"trg", 0, temp) == 0) {
        return folder.size() >= MAX_PATH - 14 ? ERROR_FILENAME_EXCED_RANGE : GetLastError();
    }
    HANDLE handle = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Saved before DeleteFileW, which can change the last error.
        winError = GetLastError();
        DeleteFileW(temp);
        return winError;
    }
    size_t done = 0;
    while (winError == 0 && done < bytes.size()) {
        // Pieces of at most 1 MiB keep the size within a DWORD: 2.5 MiB takes three full writes.
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data() + done, piece, &written, nullptr)) {
            winError = GetLastError();
        }
        done += written;
    }
    // The handle shares nothing, so it must be closed before the move.
    if (!CloseHandle(handle) && winError == 0) {
        winError = GetLastError();
    }
    if (winError == 0 &&
        !MoveFileExW(temp, target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
        winError = GetLastError();
    }
    if (winError != 0) {
        DeleteFileW(temp);
    }
    return winError;
}

}  // namespace tessel_reg
