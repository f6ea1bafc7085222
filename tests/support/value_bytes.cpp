#include "support/value_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <sstream>

#include "support/program_run.h"

namespace win32_reg::test {

Bytes Pattern(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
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
        bytes.push_back(static_cast<uint8_t>(c & 0xff));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    if (terminated) {
        bytes.insert(bytes.end(), {0, 0});
    }
    return bytes;
}

std::u16string Wide(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

namespace {

LONG Query(HKEY key, std::string_view name, QueryWith with, DWORD* type, uint8_t* data,
           DWORD* size) {
    if (with == QueryWith::Ansi) {
        const std::string ansi(name);
        return RegQueryValueExA(key, ansi.c_str(), nullptr, type, data, size);
    }
    return RegQueryValueExW(key, WideFromUtf8(name).c_str(), nullptr, type, data, size);
}

}  // namespace

std::optional<StoredValue> ReadStored(HKEY key, std::string_view name, QueryWith with) {
    DWORD type = 0;
    DWORD size = 0;
    LONG result = Query(key, name, with, &type, nullptr, &size);
    if (result == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    EXPECT_EQ(result, ERROR_SUCCESS) << "size query of " << name;
    StoredValue value;
    value.bytes.assign(size + 8, 0xA5);
    DWORD filled = size + 8;
    result = Query(key, name, with, &type, value.bytes.data(), &filled);
    EXPECT_EQ(result, ERROR_SUCCESS) << "read of " << name;
    EXPECT_EQ(filled, size) << name;
    value.type = type;
    value.bytes.resize(filled);
    return value;
}

std::vector<std::string> ValueNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD length = static_cast<DWORD>(std::size(name));
        if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        names.push_back(Utf8FromWide({name, length}));
    }
    return names;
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
    out << "type " << value->type << ", " << value->bytes.size() << " bytes:" << std::hex;
    for (uint8_t byte : value->bytes) {
        out << ' ' << static_cast<int>(byte);
    }
    return out.str();
}

void PrintTo(const StoredValue& value, std::ostream* out) {
    *out << Describe(value);
}

}  // namespace win32_reg::test
