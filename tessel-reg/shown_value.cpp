#include "shown_value.h"

#include "encoding.h"
#include "tessel/reg.h"

namespace tessel_reg {
namespace {

namespace vt = tessel::reg::value_type;

// Goes from the last byte to the first, so 2C 01 00 00 becomes 0x12C, 300. More than 8 bytes would
// push the high ones out.
uint64_t LittleEndian(std::span<const std::byte> bytes) {
    uint64_t value = 0;
    for (size_t i = bytes.size(); i-- > 0;) {
        value = (value << 8) | static_cast<uint64_t>(bytes[i]);
    }
    return value;
}

}  // namespace

std::string TypeName(uint32_t typeId) {
    switch (typeId) {
        case vt::U32:
            return "dword";
        case vt::U64:
            return "qword";
        case vt::AnsiText:
            return "text";
        case vt::WideText:
            return "wtext";
        case vt::Bytes:
            return "binary";
        default:
            return "type " + std::to_string(typeId);
    }
}

std::string TypeLabel(const ShownValue& value) {
    if (value.other) {
        return "other";
    }
    // A number of another size than its type's comes as hex: a label of its own keeps one
    // form of data per label.
    if ((value.typeId == vt::U32 || value.typeId == vt::U64) &&
        value.kind != ShownValue::Kind::Number) {
        return TypeName(value.typeId) + "-bytes";
    }
    return TypeName(value.typeId);
}

ShownValue ShowValue(std::string name, uint32_t typeId, uint32_t size,
                     std::span<const std::byte> bytes) {
    ShownValue shown;
    shown.name = std::move(name);
    shown.typeId = typeId;
    shown.size = size;
    shown.bytes = HexOf(bytes);
    if ((typeId == vt::U32 && bytes.size() == 4) || (typeId == vt::U64 && bytes.size() == 8)) {
        shown.kind = ShownValue::Kind::Number;
        shown.number = LittleEndian(bytes);
    } else if (typeId == vt::AnsiText) {
        shown.kind = ShownValue::Kind::Text;
        shown.text = Utf8FromAnsi(AnsiUpToZero(bytes));
    } else if (typeId == vt::WideText) {
        shown.kind = ShownValue::Kind::Text;
        shown.text = Utf8FromWide(WideUpToZero(bytes));
    } else {
        shown.kind = ShownValue::Kind::Hex;
        shown.text = HexOf(bytes);
    }
    return shown;
}

ShownValue ShowOther(std::string name, uint32_t size, std::span<const std::byte> bytes) {
    ShownValue shown;
    shown.name = std::move(name);
    shown.other = true;
    shown.size = size;
    shown.kind = ShownValue::Kind::Hex;
    shown.text = HexOf(bytes);
    shown.bytes = shown.text;
    return shown;
}

ShownValue ShowText(std::string name, uint32_t typeId, uint32_t size, std::string utf8) {
    ShownValue shown;
    shown.name = std::move(name);
    shown.typeId = typeId;
    shown.size = size;
    shown.kind = ShownValue::Kind::Text;
    shown.text = std::move(utf8);
    return shown;
}

std::string HexOf(std::span<const std::byte> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::byte b : bytes) {
        const auto value = static_cast<unsigned>(b);
        out.push_back(digits[value >> 4]);
        out.push_back(digits[value & 0xF]);
    }
    return out;
}

}  // namespace tessel_reg
