#include "support/wide_names.h"

#include <gtest/gtest.h>

#include "support/program_run.h"

namespace win32_reg::test {

namespace {

// An owned copy, because a view need not end in a zero and the registry calls read up to one.
std::wstring Terminated(std::wstring_view text) {
    return std::wstring(text);
}

std::vector<std::wstring> Names(HKEY key, bool values) {
    std::vector<std::wstring> names;
    std::vector<wchar_t> name(16384 + 1);
    for (DWORD i = 0;; ++i) {
        // In, the room in the buffer; out, the name's length without its zero. It is set anew each
        // round, or after a 3-character name the next would have room for only 3.
        DWORD length = static_cast<DWORD>(name.size());
        const LONG result =
            values
                ? RegEnumValueW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr)
                : RegEnumKeyExW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        EXPECT_EQ(result, ERROR_SUCCESS) << (values ? "value " : "sub-key ") << i;
        // EXPECT does not stop the loop, and an error that came back for each index would keep it
        // running.
        if (result != ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name.data(), length);
    }
    return names;
}

}  // namespace

void CreateWideKey(HKEY parent, std::wstring_view path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(parent, Terminated(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << "cannot create " << Utf8(path);
    RegCloseKey(key);
}

void PutWideNamedDword(HKEY key, std::wstring_view name, uint32_t value) {
    ASSERT_EQ(RegSetValueExW(key, Terminated(name).c_str(), 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&value), sizeof(value)),
              ERROR_SUCCESS)
        << Utf8(name);
}

void PutWideNamedText(HKEY key, std::wstring_view name, std::wstring_view text) {
    const std::wstring data(text);
    // The size is in bytes and counts the zero: "ab" is stored as (2 + 1) * 2 = 6.
    ASSERT_EQ(RegSetValueExW(key, Terminated(name).c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS)
        << Utf8(name);
}

std::vector<std::wstring> WideSubKeyNames(HKEY key) {
    return Names(key, false);
}

std::vector<std::wstring> WideValueNames(HKEY key) {
    return Names(key, true);
}

bool WideKeyExists(HKEY parent, std::wstring_view path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, Terminated(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

std::string Utf8(std::wstring_view text) {
    return Utf8FromWide(text);
}

}  // namespace win32_reg::test
