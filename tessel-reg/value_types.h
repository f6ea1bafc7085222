// The host's value type ids as the program names them, and the parsing of a DATA argument into
// what SetValue receives for a type id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessel_reg {

// How the data reaches SetValue.
enum class DataForm {
    Bytes,         // a pointer to the bytes and their count
    StringObject,  // 56: the text in a host string object
    Sample,        // 57: the bytes as the payload of a host sample object, which the host
                   // serializes
    Buffer,        // 58: the bytes in a buffer object
};

struct ValueData {
    uint32_t typeId = 0;
    DataForm form = DataForm::Bytes;
    std::vector<std::byte> bytes;  // Bytes, Sample and Buffer
    std::wstring text;             // StringObject
};

// dword, qword, bool, uint8, uint16, int8, int16, binary, text, wtext (any letter case).
std::optional<uint32_t> TypeIdOfName(std::wstring_view name);

// The value of a hex digit, or -1.
int HexDigit(wchar_t c);

// Pairs of hex digits as bytes; nullopt for an odd count or a character that is no hex digit.
std::optional<std::vector<std::byte>> BytesFromHex(std::string_view hex);
std::optional<std::vector<std::byte>> BytesFromHex(std::wstring_view hex);

// Decimal or 0x-hex, no sign: type ids and trace levels.
std::optional<uint32_t> ParseU32(std::wstring_view text);

// DATA for a type id: a number of the id's width, a bool, ANSI or wide text (with its
// terminating zero), or hex digits. named: the id came as a type name (qword, id 5, is then a
// number; given as an id, 5 takes hex like the other binary blocks). On failure the value is
// empty and error says why.
struct ParsedData {
    std::optional<ValueData> value;
    std::string error;
};
ParsedData ParseData(uint32_t typeId, bool named, std::wstring_view data);
// set --data-file: the file's bytes as they are for the ids whose DATA is hex digits; for the
// others UTF-8 text (a byte order mark dropped), taken as DATA would be: texts whole, numbers
// and bools without the white space around them.
ParsedData ParseDataFile(uint32_t typeId, bool named, std::span<const std::byte> content);

}  // namespace tessel_reg
