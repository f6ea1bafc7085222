#include "value_types.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <limits>
#include <span>

#include "encoding.h"
#include "tessel/reg.h"

namespace tessel_reg {
namespace {

namespace vt = tessel::reg::value_type;

struct NamedType {
    std::wstring_view name;
    uint32_t id;
};
constexpr std::array<NamedType, 10> NAMED_TYPES = {{
    {L"dword", vt::U32},
    {L"qword", vt::U64},
    {L"bool", vt::Bool},
    {L"uint8", 2},
    {L"uint16", 3},
    {L"int8", 7},
    {L"int16", 17},
    {L"binary", vt::Bytes},
    {L"text", vt::AnsiText},
    {L"wtext", vt::WideText},
}};

// The width and range of an integer type id. Every width takes negative numbers down to its
// signed minimum, stored as their two's complement; the unsigned types take up to 2^bits - 1,
// the signed ones up to their signed maximum.
struct NumberRule {
    uint32_t bytes;
    bool isSigned;
    // Only text for the error message. ParseNumber works out the real limits from bytes and
    // isSigned, so both must change together; the tests also compare this text with set's help.
    const char* range;
};
constexpr NumberRule UINT8_RULE{1, false, "-128..255"};
constexpr NumberRule INT8_RULE{1, true, "-128..127"};
constexpr NumberRule UINT16_RULE{2, false, "-32768..65535"};
constexpr NumberRule INT16_RULE{2, true, "-32768..32767"};
constexpr NumberRule DWORD_RULE{4, false, "-2147483648..4294967295"};
constexpr NumberRule QWORD_RULE{8, false, "-9223372036854775808..18446744073709551615"};

// The integer ids of SetValue's table, by their width.
constexpr std::array<uint32_t, 19> IDS32 = {4,  11, 13, 14, 18, 20, 21, 22, 23, 24,
                                            25, 26, 27, 28, 53, 54, 61, 62, 63};
constexpr std::array<uint32_t, 5> IDS64 = {12, 29, 31, 49, 50};

bool Contains(std::span<const uint32_t> ids, uint32_t id) {
    for (uint32_t candidate : ids) {
        if (candidate == id) {
            return true;
        }
    }
    return false;
}

std::optional<NumberRule> NumberRuleOf(uint32_t id, bool named) {
    switch (id) {
        case 2:
            return UINT8_RULE;
        case 7:
        case 15:
            return INT8_RULE;
        case 3:
        case 8:
            return UINT16_RULE;
        case 17:
            return INT16_RULE;
        case vt::U64:
            // qword is a number; under --type-id, 5 is raw bytes like the other 64-bit
            // blocks that are stored as binary.
            if (named) {
                return QWORD_RULE;
            }
            return std::nullopt;
        default:
            break;
    }
    if (Contains(IDS32, id)) {
        return DWORD_RULE;
    }
    if (Contains(IDS64, id)) {
        return QWORD_RULE;
    }
    return std::nullopt;
}

// Decimal digits, or 0x and hex digits.
struct Magnitude {
    bool isNumber = false;
    bool overflow = false;  // a number past 2^64 - 1
    uint64_t value = 0;
};
// Takes no sign; ParseNumber strips the minus first. A bare "0x" is too short to count as a
// prefix, so its x is refused as a decimal digit.
Magnitude ParseMagnitude(std::wstring_view text) {
    uint64_t base = 10;
    if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return {};
    }
    Magnitude out{true, false, 0};
    for (wchar_t c : text) {
        int digit = HexDigit(c);
        // HexDigit also accepts letters, so the base check is what refuses "1e3": e is 14, not
        // below 10.
        if (digit < 0 || static_cast<uint64_t>(digit) >= base) {
            return {};
        }
        // Tested before the multiplication, which would wrap silently. With 1844674407370955161
        // read so far, a next digit 5 just fits, while 6 lowers the limit to 1844674407370955160
        // and overflows. The loop still runs on, so that a bad character further along makes the
        // text no number at all.
        if (out.value >
            (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(digit)) / base) {
            out.overflow = true;
        }
        out.value = out.value * base + static_cast<uint64_t>(digit);
    }
    return out;
}

std::string Quoted(std::wstring_view text) {
    return "\"" + Utf8FromWide(text) + "\"";
}

// Keeps the low bytes and drops the rest: 300 in two bytes is 2C 01. ParseNumber relies on this to
// cut a 64-bit negative to the type's width.
std::vector<std::byte> LittleEndian(uint64_t value, uint32_t bytes) {
    std::vector<std::byte> out(bytes);
    for (uint32_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
    }
    return out;
}

ParsedData Failure(std::string error) {
    return {std::nullopt, std::move(error)};
}

ParsedData ParseNumber(const NumberRule& rule, std::wstring_view data) {
    const bool negative = !data.empty() && data.front() == L'-';
    const Magnitude magnitude = ParseMagnitude(negative ? data.substr(1) : data);
    if (!magnitude.isNumber) {
        return Failure("DATA " + Quoted(data) + " is not a number");
    }
    const uint32_t bits = 8 * rule.bytes;
    // For one byte this is 127, which makes max 255 or 127 and lowest 128. Doubling and adding one
    // reaches 2^64 - 1 for eight bytes without a shift by 64, which would be undefined.
    const uint64_t signedMax = (uint64_t{1} << (bits - 1)) - 1;
    const uint64_t max = rule.isSigned ? signedMax : signedMax * 2 + 1;
    const uint64_t lowest = signedMax + 1;  // |the signed minimum|
    // After an overflow the magnitude has wrapped and may look small, so the flag counts on its
    // own.
    if (magnitude.overflow || magnitude.value > (negative ? lowest : max)) {
        return Failure("DATA " + Quoted(data) + " is out of range (" + rule.range + ")");
    }
    // Negated as unsigned, which is defined even for 2^63. -128 as int8 leaves here as the single
    // byte 80; the widening to a REG_DWORD that the tests expect comes later.
    const uint64_t stored = negative ? ~magnitude.value + 1 : magnitude.value;
    ValueData value;
    value.bytes = LittleEndian(stored, rule.bytes);
    return {std::move(value), {}};
}

// Only these four spellings pass, so "01" and "0x1" are refused. The result takes four bytes.
ParsedData ParseBool(std::wstring_view data) {
    uint64_t bit = 0;
    if (EqualsIgnoringAsciiCase(data, L"true") || data == L"1") {
        bit = 1;
    } else if (!EqualsIgnoringAsciiCase(data, L"false") && data != L"0") {
        return Failure("DATA " + Quoted(data) + " is not a bool (true, false, 1 or 0)");
    }
    ValueData value;
    value.bytes = LittleEndian(bit, 4);
    return {std::move(value), {}};
}

ParsedData ParseHex(std::wstring_view data) {
    if (data.find_first_of(L" \t,:") != std::wstring_view::npos) {
        return Failure("hex DATA " + Quoted(data) +
                       " has blanks or separators between its digits: write the bytes together "
                       "(00ff)");
    }
    if (data.size() % 2 != 0) {
        return Failure("hex DATA " + Quoted(data) + " has an odd number of digits");
    }
    std::optional<std::vector<std::byte>> bytes = BytesFromHex(data);
    if (!bytes) {
        return Failure("hex DATA " + Quoted(data) + " has a character that is not a hex digit");
    }
    ValueData value;
    value.bytes = std::move(*bytes);
    return {std::move(value), {}};
}

ParsedData ParseAnsiText(std::wstring_view data) {
    std::optional<std::string> ansi = AnsiFromWide(data);
    if (!ansi) {
        return Failure("text DATA has a character with no form in the ANSI code page (use wtext)");
    }
    ValueData value;
    // resize fills with zeros and the copy leaves the last byte alone, so "abc" becomes 61 62 63
    // 00.
    value.bytes.resize(ansi->size() + 1);  // with the terminating zero
    std::memcpy(value.bytes.data(), ansi->data(), ansi->size());
    return {std::move(value), {}};
}

// Copies the UTF-16 units unchanged, so unlike the ANSI form it has no failure case. "ab" takes 6
// bytes.
ParsedData ParseWideText(std::wstring_view data) {
    ValueData value;
    value.bytes.resize((data.size() + 1) * 2);  // with the terminating zero
    std::memcpy(value.bytes.data(), data.data(), data.size() * 2);
    return {std::move(value), {}};
}

}  // namespace

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    return -1;
}

std::optional<uint32_t> TypeIdOfName(std::wstring_view name) {
    for (const NamedType& type : NAMED_TYPES) {
        if (EqualsIgnoringAsciiCase(name, type.name)) {
            return type.id;
        }
    }
    return std::nullopt;
}

namespace {

template <class Char>
std::optional<std::vector<std::byte>> HexBytes(std::basic_string_view<Char> hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<std::byte> bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(static_cast<wchar_t>(hex[i]));
        const int low = HexDigit(static_cast<wchar_t>(hex[i + 1]));
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::byte>(high * 16 + low));
    }
    return bytes;
}

}  // namespace

std::optional<std::vector<std::byte>> BytesFromHex(std::string_view hex) {
    return HexBytes(hex);
}

std::optional<std::vector<std::byte>> BytesFromHex(std::wstring_view hex) {
    return HexBytes(hex);
}

std::optional<uint32_t> ParseU32(std::wstring_view text) {
    const Magnitude magnitude = ParseMagnitude(text);
    // Both tests are needed: 2^64 + 4 wraps to 4, which would pass the limit.
    if (!magnitude.isNumber || magnitude.overflow ||
        magnitude.value > std::numeric_limits<uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(magnitude.value);
}

ParsedData ParseData(uint32_t typeId, bool named, std::wstring_view data) {
    ParsedData parsed;
    if (std::optional<NumberRule> rule = NumberRuleOf(typeId, named)) {
        parsed = ParseNumber(*rule, data);
    } else if (typeId == vt::Bool) {
        parsed = ParseBool(data);
    } else if (typeId == vt::AnsiText) {
        parsed = ParseAnsiText(data);
    } else if (typeId == vt::WideText) {
        parsed = ParseWideText(data);
    } else if (typeId == vt::StringObject) {
        ValueData value;
        value.form = DataForm::StringObject;
        value.text = std::wstring(data);
        parsed = {std::move(value), {}};
    } else {
        parsed = ParseHex(data);
        if (parsed.value && typeId == vt::Serialized) {
            parsed.value->form = DataForm::Sample;
        } else if (parsed.value && typeId == vt::Buffer) {
            parsed.value->form = DataForm::Buffer;
        }
    }
    if (parsed.value) {
        parsed.value->typeId = typeId;
    }
    return parsed;
}

ParsedData ParseDataFile(uint32_t typeId, bool named, std::span<const std::byte> content) {
    const bool number = NumberRuleOf(typeId, named) || typeId == vt::Bool;
    if (!number && typeId != vt::AnsiText && typeId != vt::WideText && typeId != vt::StringObject) {
        ValueData value;
        value.typeId = typeId;
        value.form = typeId == vt::Serialized ? DataForm::Sample
                     : typeId == vt::Buffer   ? DataForm::Buffer
                                              : DataForm::Bytes;
        value.bytes.assign(content.begin(), content.end());
        return {std::move(value), {}};
    }
    std::string_view utf8(reinterpret_cast<const char*>(content.data()), content.size());
    if (utf8.starts_with("\xEF\xBB\xBF")) {
        utf8.remove_prefix(3);
    }
    std::optional<std::wstring> text = WideFromCodePage(CP_UTF8, utf8);
    if (!text) {
        return Failure("the data file is not UTF-8 text");
    }
    std::wstring_view data(*text);
    if (number) {
        constexpr std::wstring_view blanks = L" \t\r\n";
        const size_t first = data.find_first_not_of(blanks);
        data = first == std::wstring_view::npos
                   ? std::wstring_view()
                   : data.substr(first, data.find_last_not_of(blanks) - first + 1);
    }
    return ParseData(typeId, named, data);
}

}  // namespace tessel_reg
