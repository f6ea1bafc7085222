// Helpers of the value-reading tests: values written with the test program's own registry
// calls, caller buffers filled with sentinels, and the reads as the module reports them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/module_fixture.h"
#include "tessel/client/registry_object.h"
#include "tessel/host.h"

namespace win32_reg::test {

// What every caller buffer holds before a read.
constexpr std::byte FILL{'x'};

// Values written directly; a failure is a test failure.
void PutValue(HKEY key, const std::string& name, DWORD type, const void* data, size_t size);
void PutDword(HKEY key, const std::string& name, uint32_t value);
void PutQword(HKEY key, const std::string& name, uint64_t value);
void PutBytes(HKEY key, const std::string& name, std::span<const std::byte> bytes);
// ANSI text with its terminating zero, through RegSetValueExA.
void PutAnsiText(HKEY key, const std::string& name, const std::string& text, DWORD type = REG_SZ);
// Wide text through RegSetValueExW, with its terminating zero unless `terminated` is false.
void PutWideText(HKEY key, const std::string& name, const std::u16string& text,
                 bool terminated = true, DWORD type = REG_SZ);

// The value's bytes and type as RegQueryValueExA reports them.
struct DirectValue {
    LONG result = 0;
    DWORD type = 0;
    std::vector<std::byte> bytes;
};
DirectValue QueryDirect(HKEY key, const std::string& name);

// `count` bytes 0, 1, 2, ... (mod 251).
std::vector<std::byte> Pattern(size_t count);
// A text of `count` characters, 'a' to 'z' repeated.
std::string Letters(size_t count);
std::u16string Wide(const std::string& ascii);
// The UTF-16LE bytes of a text, with its terminating zero.
std::vector<std::byte> WideBytes(const std::u16string& text);

// The serialized form of a sample object with this payload, as the host's serializer writes it.
std::vector<std::byte> SerializedSample(tessel::Host& host, std::span<const std::byte> payload);

// One GetValue call into a caller buffer of `capacity` bytes followed by `slack` more bytes;
// all of them hold FILL before the call, the size and type UNTOUCHED unless given.
struct Read {
    tessel::Status status = 0;
    uint32_t size = UNTOUCHED;
    uint32_t type = UNTOUCHED;
    std::vector<std::byte> buffer;

    // The first `count` bytes of the buffer.
    std::vector<std::byte> Head(size_t count) const;
    // Every byte from `from` on still holds FILL.
    bool UntouchedFrom(size_t from) const;
};
Read ReadInto(const tessel::RegistryObject& registry, const char* name, uint32_t requested,
              uint32_t capacity, size_t slack = 16, HKEY key = nullptr);
// The same through GetValueByIndex.
Read ReadByIndex(const tessel::RegistryObject& registry, uint32_t index, uint32_t requested,
                 uint32_t capacity, size_t slack = 16, HKEY key = nullptr);

// GetValue with a null target: the size query.
struct SizeQuery {
    tessel::Status status = 0;
    uint32_t size = UNTOUCHED;
    uint32_t type = UNTOUCHED;
};
SizeQuery QuerySize(const tessel::RegistryObject& registry, const char* name, uint32_t requested);

// PROP_LAST_WIN_ERROR; UNTOUCHED when the property cannot be read.
uint32_t LastWinError(const tessel::RegistryObject& registry);

// Registry reads the module made since the interposer's last ResetCounts.
uint32_t ValueQueries(const Interposer& interposer);

}  // namespace win32_reg::test
