#include "support/value_bytes.h"

#include <cstring>
#include <iterator>
#include <sstream>

#include "support/program_run.h"

namespace win32_reg::test {

Bytes Pattern(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        // 251 is prime and just below 256, so data shifted by 256 bytes does not match itself:
        // byte 256 is 5, not 0.
        bytes[i] = static_cast<uint8_t>(i % 251);
    }
    return bytes;
}

std::string Letters(size_t count) {
    std::string text(count, 'a');
    for (size_t i = 0; i < count; ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    return text;
}

Bytes BytesOf(const void* data, size_t size) {
    const auto* first = static_cast<const uint8_t*>(data);
    return Bytes(first, first + size);
}

Bytes BytesOf(std::span<const std::byte> bytes) {
    return BytesOf(bytes.data(), bytes.size());
}

// A view, not a copy: the vector must outlive it and keep its size.
std::span<const std::byte> HostBytes(const Bytes& bytes) {
    return std::as_bytes(std::span(bytes));
}

Bytes AnsiBytes(std::string_view text, bool terminated) {
    Bytes bytes(text.begin(), text.end());
    if (terminated) {
        bytes.push_back(0);
    }
    return bytes;
}

Bytes WideBytes(std::u16string_view text, bool terminated) {
    Bytes bytes;
    for (char16_t c : text) {
        // Low byte first, whatever the host's order: U+20AC becomes AC 20.
        bytes.push_back(static_cast<uint8_t>(c & 0xff));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    if (terminated) {
        bytes.insert(bytes.end(), {0, 0});
    }
    return bytes;
}

std::u16string TextFromWideBytes(const Bytes& bytes) {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (c == 0) {
            break;
        }
        text.push_back(c);
    }
    return text;
}

// Holds for ASCII only: where char is signed, a byte such as 0xE4 would widen to 0xFFE4.
std::u16string Wide(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

StoredValue DwordValue(uint32_t value) {
    return StoredValue{REG_DWORD, BytesOf(&value, sizeof value)};
}

StoredValue QwordValue(uint64_t value) {
    return StoredValue{REG_QWORD, BytesOf(&value, sizeof value)};
}

StoredValue BinaryValue(Bytes bytes) {
    return StoredValue{REG_BINARY, std::move(bytes)};
}

StoredValue WideValue(std::u16string_view text, bool terminated) {
    return StoredValue{REG_SZ, WideBytes(text, terminated)};
}

std::string Describe(const std::optional<StoredValue>& value) {
    if (!value) {
        return "(no value)";
    }
    std::ostringstream out;
    // std::hex comes last so that type and size stay decimal: DwordValue(258) gives "type 4, 4
    // bytes: 2 1 0 0".
    out << "type " << value->type << ", " << value->bytes.size() << " bytes:" << std::hex;
    for (uint8_t byte : value->bytes) {
        // Without the cast the stream would print the byte as a character.
        out << ' ' << static_cast<int>(byte);
    }
    return out.str();
}

// GoogleTest finds this by argument-dependent lookup and uses it to print values in failed
// comparisons.
void PrintTo(const StoredValue& value, std::ostream* out) {
    *out << Describe(value);
}

}  // namespace win32_reg::test
