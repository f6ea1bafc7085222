#include "support/read_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace win32_reg::test {

void PutValue(HKEY key, const std::string& name, DWORD type, const void* data, size_t size) {
    ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE*>(data),
                             static_cast<DWORD>(size)),
              ERROR_SUCCESS)
        << name;
}

void PutDword(HKEY key, const std::string& name, uint32_t value) {
    PutValue(key, name, REG_DWORD, &value, sizeof value);
}

void PutQword(HKEY key, const std::string& name, uint64_t value) {
    PutValue(key, name, REG_QWORD, &value, sizeof value);
}

void PutBytes(HKEY key, const std::string& name, std::span<const std::byte> bytes) {
    PutValue(key, name, REG_BINARY, bytes.data(), bytes.size());
}

void PutAnsiText(HKEY key, const std::string& name, const std::string& text, DWORD type) {
    PutValue(key, name, type, text.c_str(), text.size() + 1);
}

void PutWideText(HKEY key, const std::string& name, const std::u16string& text, bool terminated,
                 DWORD type) {
    const std::wstring wideName(name.begin(), name.end());
    const size_t bytes = (text.size() + (terminated ? 1 : 0)) * sizeof(char16_t);
    ASSERT_EQ(
        RegSetValueExW(key, wideName.c_str(), 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(bytes)),
        ERROR_SUCCESS)
        << name;
}

DirectValue QueryDirect(HKEY key, const std::string& name) {
    DirectValue value;
    DWORD size = 0;
    value.result = RegQueryValueExA(key, name.c_str(), nullptr, &value.type, nullptr, &size);
    if (value.result != ERROR_SUCCESS) {
        return value;
    }
    value.bytes.resize(size);
    value.result = RegQueryValueExA(key, name.c_str(), nullptr, &value.type,
                                    reinterpret_cast<BYTE*>(value.bytes.data()), &size);
    value.bytes.resize(size);
    return value;
}

std::vector<std::byte> Pattern(size_t count) {
    std::vector<std::byte> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::byte>(i % 251);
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

std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

std::vector<std::byte> WideBytes(const std::u16string& text) {
    std::vector<std::byte> bytes((text.size() + 1) * sizeof(char16_t));
    std::memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
}

std::vector<std::byte> SerializedSample(tessel::Host& host, std::span<const std::byte> payload) {
    tessel::Object sample = host.CreateSample(payload);
    EXPECT_NE(sample, nullptr);
    uint32_t count = 0;
    EXPECT_EQ(tessel::RootSerializeObject(host.root(), sample, nullptr, 0, &count),
              ERR_BUFFER_TOO_SMALL);
    std::vector<std::byte> bytes(count);
    EXPECT_EQ(tessel::RootSerializeObject(host.root(), sample, bytes.data(), count, &count), 0);
    host.CloseObject(sample);
    return bytes;
}

std::vector<std::byte> Read::Head(size_t count) const {
    return {buffer.begin(),
            buffer.begin() + static_cast<ptrdiff_t>(std::min(count, buffer.size()))};
}

bool Read::UntouchedFrom(size_t from) const {
    return std::all_of(buffer.begin() + static_cast<ptrdiff_t>(std::min(from, buffer.size())),
                       buffer.end(), [](std::byte b) { return b == FILL; });
}

Read ReadInto(const tessel::RegistryObject& registry, const char* name, uint32_t requested,
              uint32_t capacity, size_t slack, HKEY key) {
    Read read;
    read.buffer.assign(capacity + slack, FILL);
    read.type = requested;
    read.status =
        registry.GetValue(&read.size, key, name, &read.type, read.buffer.data(), capacity);
    return read;
}

Read ReadByIndex(const tessel::RegistryObject& registry, uint32_t index, uint32_t requested,
                 uint32_t capacity, size_t slack, HKEY key) {
    Read read;
    read.buffer.assign(capacity + slack, FILL);
    read.type = requested;
    read.status =
        registry.GetValueByIndex(&read.size, key, index, &read.type, read.buffer.data(), capacity);
    return read;
}

SizeQuery QuerySize(const tessel::RegistryObject& registry, const char* name, uint32_t requested) {
    SizeQuery query;
    query.type = requested;
    query.status = registry.GetValue(&query.size, nullptr, name, &query.type, nullptr, 0);
    return query;
}

uint32_t LastWinError(const tessel::RegistryObject& registry) {
    auto [status, value] = registry.LastWinError();
    return status >= 0 ? value : UNTOUCHED;
}

uint32_t ValueQueries(const Interposer& interposer) {
    return interposer.Calls("RegQueryValueExA") + interposer.Calls("RegQueryValueExW");
}

}  // namespace win32_reg::test
