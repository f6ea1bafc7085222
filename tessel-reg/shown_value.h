// A value as the program shows it: its name, the type the module reported, and its data as a
// number, a text or hex digits. Text output and JSON are both made from this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessel_reg {

struct ShownValue {
    enum class Kind { Number, Text, Hex };

    std::string name;  // UTF-8; empty for the default value
    uint32_t typeId = 0;
    // A registry type the module has no host id for (REG_MULTI_SZ, REG_NONE,
    // REG_DWORD_BIG_ENDIAN, ...): it reports the requested id back, so typeId names nothing.
    bool other = false;
    uint32_t size = 0;  // what the module reported
    Kind kind = Kind::Hex;
    uint64_t number = 0;  // Number
    std::string text;     // Text (UTF-8) and Hex (lowercase digits)
    // Every byte the read gave, in hex: what the shown form leaves out (a text's bytes after its
    // first zero) included. Empty where the value came as text alone (ShowText).
    std::string bytes;
};

// dword (4), qword (5), text (9), wtext (10), binary (48), otherwise "type N".
std::string TypeName(uint32_t typeId);
// "other" for a type the module does not name; "dword-bytes" and "qword-bytes" for a dword or
// qword not of 4 or 8 bytes, whose data is hex; otherwise TypeName.
std::string TypeLabel(const ShownValue& value);

// The bytes read for a reported type id: dword and qword of 4 and 8 bytes as numbers, 9 as
// ANSI text and 10 as UTF-16 text (each up to its first zero), everything else as hex.
ShownValue ShowValue(std::string name, uint32_t typeId, uint32_t size,
                     std::span<const std::byte> bytes);
// A value of a type the module does not name: its bytes in hex.
ShownValue ShowOther(std::string name, uint32_t size, std::span<const std::byte> bytes);
// A value whose text came whole (a host string object's text).
ShownValue ShowText(std::string name, uint32_t typeId, uint32_t size, std::string utf8);

std::string HexOf(std::span<const std::byte> bytes);

}  // namespace tessel_reg
