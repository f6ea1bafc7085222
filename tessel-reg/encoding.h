// Text conversions between the program's three encodings: UTF-16 (arguments, wide values),
// UTF-8 (everything the program prints) and the ANSI code page (names and paths as the module
// takes and gives them).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessel_reg {

std::string Utf8FromWide(std::wstring_view text);
std::wstring WideFromUtf8(std::string_view text);
// Strict: nullopt when the bytes are no text of the code page (CP_UTF8, CP_ACP, 1252, ...).
std::optional<std::wstring> WideFromCodePage(unsigned codePage, std::string_view text);

// Strict: nullopt when a character has no form in the ANSI code page (no best-fit
// replacement, no default character).
std::optional<std::string> AnsiFromWide(std::wstring_view text);
std::wstring WideFromAnsi(std::string_view text);
std::string Utf8FromAnsi(std::string_view text);

// The text as UTF-16LE bytes, without a terminating zero.
std::vector<std::byte> Utf16LeBytes(std::wstring_view text);

// Text bytes up to their first zero character (or the end): ANSI bytes, and UTF-16LE bytes
// (an odd last byte is dropped).
std::string_view AnsiUpToZero(std::span<const std::byte> bytes);
std::wstring WideUpToZero(std::span<const std::byte> bytes);

// Equal but for the letter case of ASCII letters: how names of commands, types and hives
// compare.
bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b);

}  // namespace tessel_reg
