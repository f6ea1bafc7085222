// Bytes of values as tests build and compare them, and values as the registry holds them,
// read back with the Win32 API.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace win32_reg::test {

using Bytes = std::vector<uint8_t>;

// `count` bytes 0, 1, 2, ... (mod 251).
Bytes Pattern(size_t count);
// A text of `count` characters, 'a' to 'z' repeated.
std::string Letters(size_t count);
// The bytes at `data`.
Bytes BytesOf(const void* data, size_t size);
// Bytes as the host hands them out (sample payloads, buffer objects), and back.
Bytes BytesOf(std::span<const std::byte> bytes);
std::span<const std::byte> HostBytes(const Bytes& bytes);
// ANSI text, with its terminating zero unless `terminated` is false.
Bytes AnsiBytes(std::string_view text, bool terminated = true);
// The UTF-16LE bytes of a text, with its terminating zero unless `terminated` is false.
Bytes WideBytes(std::u16string_view text, bool terminated = true);
// The text of UTF-16LE bytes up to its first zero character (or all of it without one).
std::u16string TextFromWideBytes(const Bytes& bytes);
// An ASCII text widened character by character.
std::u16string Wide(std::string_view ascii);

// A value as the registry reports it.
struct StoredValue {
    DWORD type = 0;
    Bytes bytes;
    bool operator==(const StoredValue&) const = default;
};

// Which registry function reads a stored value back: text comes back as UTF-16 from the
// wide one, in the ANSI code page from the ANSI one.
enum class QueryWith { Wide, Ansi };

// The value of that name (UTF-8) below key; nullopt when there is none. Any other failure is
// a test failure (these two are the test programs' alone: value_read.cpp).
std::optional<StoredValue> ReadStored(HKEY key, std::string_view name,
                                      QueryWith with = QueryWith::Wide);

// The names of the key's values (UTF-8), in the registry's own enumeration order.
std::vector<std::string> ValueNames(HKEY key);

// Stored values to compare with.
StoredValue DwordValue(uint32_t value);
StoredValue QwordValue(uint64_t value);
StoredValue BinaryValue(Bytes bytes);
// REG_SZ of UTF-16 text, with its terminating zero when `terminated`. Text written with
// RegSetValueExA reads back in this form too, one character for each byte written.
StoredValue WideValue(std::u16string_view text, bool terminated = true);

std::string Describe(const std::optional<StoredValue>& value);
void PrintTo(const StoredValue& value, std::ostream* out);

}  // namespace win32_reg::test
