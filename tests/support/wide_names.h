// Keys and values named in UTF-16, made and read with the test program's own wide registry
// calls (no interposer sees them): names that have no form, or no exact form, in the ANSI code
// page the tests are written for, beside names that have one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/ansi_text.h"

namespace win32_reg::test {

// The ANSI code page of the tests' names and texts: "Gr\xfc\xdf" "e" is the form of Grüße,
// while 中 and Łódź have none (a best fit would give "?" and "Lodz").
constexpr UINT TEST_CODE_PAGE = 1252;

// Creates the key at `path` below `parent`, with any missing parents; a failure is a test
// failure.
void CreateWideKey(HKEY parent, std::wstring_view path);
// A DWORD value and a REG_SZ value with their names in UTF-16; a failure is a test failure.
void PutWideNamedDword(HKEY key, std::wstring_view name, uint32_t value);
void PutWideNamedText(HKEY key, std::wstring_view name, std::wstring_view text);

// The names of a key's sub-keys and values as the wide registry functions list them.
std::vector<std::wstring> WideSubKeyNames(HKEY key);
std::vector<std::wstring> WideValueNames(HKEY key);
// The key exists below the parent.
bool WideKeyExists(HKEY parent, std::wstring_view path);

// The UTF-8 form of a name, as the interposer logs the names of the wide functions.
std::string Utf8(std::wstring_view text);

}  // namespace win32_reg::test
