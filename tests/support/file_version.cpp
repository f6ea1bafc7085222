/*
 * Reads an image's version resource into one buffer, takes the numeric block and two strings from
 * it, and compares them with the project's version macros. VerQueryValueW hands back pointers into
 * that buffer, so everything is copied into a FileVersion before the buffer goes away. A step that
 * fails gives nullopt instead of a half-filled struct, and ExpectProjectVersion works on the
 * copied values alone.
 */
#include "support/file_version.h"

#include <gtest/gtest.h>

#include <vector>

#include "win32_reg_version.h"

namespace win32_reg::test {

namespace {

std::optional<std::wstring> Text(const std::vector<char>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || value == nullptr) {
        return std::nullopt;
    }
    std::wstring text(static_cast<const wchar_t*>(value), length);
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::optional<FileVersion> ReadFileVersion(const std::filesystem::path& image) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(image.c_str(), &handle);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<char> info(size);
    if (!GetFileVersionInfoW(image.c_str(), 0, size, info.data())) {
        return std::nullopt;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
        fixed == nullptr || fixed->dwSignature != 0xFEEF04BDu) {
        return std::nullopt;
    }
    FileVersion version;
    // Each DWORD packs two 16-bit parts, the higher-ranking one in the high word: 0x00010002 in
    // dwFileVersionMS gives major 1 and minor 2.
    version.major = HIWORD(fixed->dwFileVersionMS);
    version.minor = LOWORD(fixed->dwFileVersionMS);
    version.patch = HIWORD(fixed->dwFileVersionLS);
    version.build = LOWORD(fixed->dwFileVersionLS);
    version.productMajor = HIWORD(fixed->dwProductVersionMS);
    version.productMinor = LOWORD(fixed->dwProductVersionMS);
    version.productPatch = HIWORD(fixed->dwProductVersionLS);
    version.productBuild = LOWORD(fixed->dwProductVersionLS);
    version.fileType = fixed->dwFileType;
    const std::optional<std::wstring> file = Text(info, L"FileVersion");
    const std::optional<std::wstring> product = Text(info, L"ProductVersion");
    if (!file || !product) {
        return std::nullopt;
    }
    version.fileVersionText = *file;
    version.productVersionText = *product;
    return version;
}

void ExpectProjectVersion(const FileVersion& version) {
    const uint32_t expected[] = {WIN32_REG_VERSION_MAJOR, WIN32_REG_VERSION_MINOR,
                                 WIN32_REG_VERSION_PATCH, 0};
    const uint32_t file[] = {version.major, version.minor, version.patch, version.build};
    const uint32_t product[] = {version.productMajor, version.productMinor, version.productPatch,
                                version.productBuild};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(file[i], expected[i]) << "FILEVERSION part " << i;
        EXPECT_EQ(product[i], expected[i]) << "PRODUCTVERSION part " << i;
    }
    // The macro has to be a string literal for ".0" to join it. Widening char by char is right
    // only for ASCII text.
    const std::string text = WIN32_REG_VERSION_TEXT ".0";
    const std::wstring wide(text.begin(), text.end());
    EXPECT_TRUE(version.fileVersionText == wide) << "FileVersion text";
    EXPECT_TRUE(version.productVersionText == wide) << "ProductVersion text";
}

}  // namespace win32_reg::test
