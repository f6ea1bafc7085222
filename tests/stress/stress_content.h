// What the values of the shared tree hold: every content tells which thread wrote it with
// which sequence number, and binary and text contents carry a checksum, so that a value torn
// between two writes, or mixed from two, is told from a whole one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/value_bytes.h"

namespace win32_reg::test::stress {

struct Stamp {
    int thread = 0;
    uint32_t sequence = 0;
    auto operator<=>(const Stamp&) const = default;
};

// REG_BINARY data: a header with the stamp, `payload` bytes made from it, the checksum.
Bytes StampedBytes(Stamp stamp, uint32_t payload);
// Text of code page 1252 of about `length` characters ending in its checksum.
std::wstring StampedText(Stamp stamp, uint32_t length);
// A REG_DWORD: the top bit, the thread and the low 24 bits of the sequence number.
uint32_t StampedDword(Stamp stamp);

// The stamp of a whole content; nullopt for anything else.
std::optional<Stamp> StampOfBytes(std::span<const uint8_t> bytes);
std::optional<Stamp> StampOfText(std::wstring_view text);
std::optional<Stamp> StampOfDword(uint32_t value);
// The text of a REG_SZ as the wide registry functions read it back, up to its first zero.
std::wstring TextOf(const StoredValue& value);

// The stamp of a value as the wide registry functions read it back (REG_BINARY, REG_SZ with
// its terminator, REG_DWORD).
std::optional<Stamp> StampOf(const StoredValue& value);

}  // namespace win32_reg::test::stress
