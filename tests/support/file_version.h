// The version resource of a built image, read back with the version API.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace win32_reg::test {

struct FileVersion {
    uint32_t major = 0, minor = 0, patch = 0, build = 0;  // FILEVERSION
    uint32_t productMajor = 0, productMinor = 0, productPatch = 0, productBuild = 0;
    DWORD fileType = 0;
    std::wstring fileVersionText;     // StringFileInfo\040904B0\FileVersion
    std::wstring productVersionText;  // ...\ProductVersion
};

// Nullopt when the image has no version resource or a part of it cannot be read.
std::optional<FileVersion> ReadFileVersion(const std::filesystem::path& image);

// Adds a test failure unless both versions and both texts are the project's version number
// (the generated win32_reg_version.h) with a fourth part of 0.
void ExpectProjectVersion(const FileVersion& version);

}  // namespace win32_reg::test
