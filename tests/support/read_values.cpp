/*
 * Writes registry values directly through the Windows API and reads them back through the
 * RegistryObject under test. The Put helpers all check the call's result, most of them by way of
 * PutValue. Buffer reads go through ReadWith, which fills a fresh buffer with FILL and lets a
 * lambda make the call, so a test can see which bytes, size and type the module changed.
 */
#include "support/read_values.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace win32_reg::test {

void PutValue(HKEY key, const std::string& name, DWORD type, const void* data, size_t size) {
    // ASSERT_EQ returns from this helper only; the calling test runs on with the failure recorded.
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

void PutBytes(HKEY key, const std::string& name, const Bytes& bytes) {
    PutValue(key, name, REG_BINARY, bytes.data(), bytes.size());
}

void PutAnsiText(HKEY key, const std::string& name, const std::string& text, DWORD type) {
    // The extra byte is the terminating zero that c_str() supplies.
    PutValue(key, name, type, text.c_str(), text.size() + 1);
}

void PutWideText(HKEY key, const std::string& name, const std::u16string& text, bool terminated,
                 DWORD type) {
    // Widens one char at a time, which suits ASCII names only.
    const std::wstring wideName(name.begin(), name.end());
    // The size is in bytes: a text of two units takes (2 + 1) * 2 = 6 with its zero and 4 without.
    const size_t bytes = (text.size() + (terminated ? 1 : 0)) * sizeof(char16_t);
    ASSERT_EQ(
        RegSetValueExW(key, wideName.c_str(), 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(bytes)),
        ERROR_SUCCESS)
        << name;
}

Bytes Read::Head(size_t count) const {
    return {buffer.begin(),
            buffer.begin() + static_cast<ptrdiff_t>(std::min(count, buffer.size()))};
}

bool Read::UntouchedFrom(size_t from) const {
    // A `from` past the end is cut to the buffer's size; the range is then empty and the answer
    // true.
    return std::all_of(buffer.begin() + static_cast<ptrdiff_t>(std::min(from, buffer.size())),
                       buffer.end(), [](uint8_t b) { return b == FILL; });
}

namespace {

// A read into a fresh sentinel-filled buffer; `get` makes the call.
template <typename Get>
Read ReadWith(uint32_t requested, uint32_t capacity, size_t slack, Get get) {
    Read read;
    // The call is told only `capacity`, so a changed byte in the slack shows a write past the
    // stated size.
    read.buffer.assign(capacity + slack, FILL);
    // The type goes both ways: the requested one in, the reported one out.
    read.type = requested;
    read.status = get(&read.size, &read.type, read.buffer.data());
    return read;
}

}  // namespace

Read ReadInto(const tessel::RegistryObject& registry, const char* name, uint32_t requested,
              uint32_t capacity, size_t slack, HKEY key) {
    return ReadWith(requested, capacity, slack, [&](uint32_t* size, uint32_t* type, void* data) {
        return registry.GetValue(size, key, name, type, data, capacity);
    });
}

Read ReadByIndex(const tessel::RegistryObject& registry, uint32_t index, uint32_t requested,
                 uint32_t capacity, size_t slack, HKEY key) {
    return ReadWith(requested, capacity, slack, [&](uint32_t* size, uint32_t* type, void* data) {
        return registry.GetValueByIndex(size, key, index, type, data, capacity);
    });
}

TargetRead ReadTarget(const tessel::RegistryObject& registry, const char* name, uint32_t requested,
                      void* target) {
    TargetRead read;
    read.type = requested;
    read.status = registry.GetValue(&read.size, nullptr, name, &read.type, target, 0);
    return read;
}

SizeQuery QuerySize(const tessel::RegistryObject& registry, const char* name, uint32_t requested) {
    return ReadTarget(registry, name, requested, nullptr);
}

uint32_t LastWinError(const tessel::RegistryObject& registry) {
    auto [status, value] = registry.LastWinError();
    // A negative status is a failure.
    return status >= 0 ? value : UNTOUCHED;
}

uint32_t ValueQueries(const Interposer& interposer) {
    return interposer.Calls("RegQueryValueExA") + interposer.Calls("RegQueryValueExW");
}

}  // namespace win32_reg::test
