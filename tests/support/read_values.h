// Helpers of the value-reading tests: values written with the test program's own registry
// calls, caller buffers filled with sentinels, and the reads as the module reports them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/module_fixture.h"
#include "support/value_bytes.h"
#include "tessel/client/registry_object.h"
#include "tessel/host.h"

namespace win32_reg::test {

// What every caller buffer holds before a read.
constexpr uint8_t FILL = 'x';

// Values written directly; a failure is a test failure.
void PutValue(HKEY key, const std::string& name, DWORD type, const void* data, size_t size);
void PutDword(HKEY key, const std::string& name, uint32_t value);
void PutQword(HKEY key, const std::string& name, uint64_t value);
void PutBytes(HKEY key, const std::string& name, const Bytes& bytes);
// ANSI text with its terminating zero, through RegSetValueExA.
void PutAnsiText(HKEY key, const std::string& name, const std::string& text, DWORD type = REG_SZ);
// Wide text through RegSetValueExW, with its terminating zero unless `terminated` is false.
void PutWideText(HKEY key, const std::string& name, const std::u16string& text,
                 bool terminated = true, DWORD type = REG_SZ);

// One GetValue call into a caller buffer of `capacity` bytes followed by `slack` more bytes;
// all of them hold FILL before the call, the size and type UNTOUCHED unless given.
struct Read {
    tessel::Status status = 0;
    uint32_t size = UNTOUCHED;
    uint32_t type = UNTOUCHED;
    Bytes buffer;

    // The first `count` bytes of the buffer.
    Bytes Head(size_t count) const;
    // Every byte from `from` on still holds FILL.
    bool UntouchedFrom(size_t from) const;
};
Read ReadInto(const tessel::RegistryObject& registry, const char* name, uint32_t requested,
              uint32_t capacity, size_t slack = 16, HKEY key = nullptr);
// The same through GetValueByIndex.
Read ReadByIndex(const tessel::RegistryObject& registry, uint32_t index, uint32_t requested,
                 uint32_t capacity, size_t slack = 16, HKEY key = nullptr);

// GetValue into a target that is not a caller buffer (a TextRecord, a host object, or none),
// with a capacity of 0 and the size UNTOUCHED before the call.
struct TargetRead {
    tessel::Status status = 0;
    uint32_t size = UNTOUCHED;
    uint32_t type = UNTOUCHED;
};
TargetRead ReadTarget(const tessel::RegistryObject& registry, const char* name, uint32_t requested,
                      void* target);

// GetValue with a null target: the size query.
using SizeQuery = TargetRead;
SizeQuery QuerySize(const tessel::RegistryObject& registry, const char* name, uint32_t requested);

// PROP_LAST_WIN_ERROR; UNTOUCHED when the property cannot be read.
uint32_t LastWinError(const tessel::RegistryObject& registry);

// Registry reads the module made since the interposer's last ResetCounts.
uint32_t ValueQueries(const Interposer& interposer);

}  // namespace win32_reg::test
