// Helpers of the value-writing tests: a writable object on a scratch key, started after any
// platform switch, and what the registry holds, read back with the Win32 API.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/module_fixture.h"
#include "support/scratch_key.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {

// A value as RegQueryValueExW reports it.
struct StoredValue {
    DWORD type = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const StoredValue&) const = default;
};

// The value of that (ASCII) name below key; nullopt when there is none.
std::optional<StoredValue> ReadStored(HKEY key, std::string_view name);

// Stored values to compare with.
StoredValue DwordValue(uint32_t value);
StoredValue BinaryValue(std::vector<uint8_t> bytes);
// REG_SZ of UTF-16 text, with its terminating zero when `terminated`. Text written with
// RegSetValueExA reads back in this form too, one character for each byte written.
StoredValue WideValue(std::u16string_view text, bool terminated = true);

std::string Describe(const std::optional<StoredValue>& value);
void PrintTo(const StoredValue& value, std::ostream* out);

// The calls of one function in the interposer's log, in order.
std::vector<CallRecord> CallsOf(const Interposer& interposer, std::string_view function);

// Records what the module hands RegSetValueExA and RegSetValueExW, for the life of one
// object: patched over the interposer, which still counts, logs and fails the calls.
class SetValueRecorder {
  public:
    struct Call {
        bool wide = false;
        DWORD type = 0;
        bool nullData = false;
        std::vector<uint8_t> data;  // the size handed over, in bytes
    };

    explicit SetValueRecorder(HMODULE module);
    ~SetValueRecorder();
    SetValueRecorder(const SetValueRecorder&) = delete;
    SetValueRecorder& operator=(const SetValueRecorder&) = delete;

    const std::vector<Call>& calls() const { return calls_; }
    void clear() { calls_.clear(); }

  private:
    static LONG WINAPI RecordA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                               DWORD size);
    static LONG WINAPI RecordW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                               DWORD size);
    void Record(bool wide, DWORD type, const BYTE* data, DWORD size);

    static SetValueRecorder* active_;
    ImportPatch ansi_;
    ImportPatch wide_;
    std::vector<Call> calls_;
};

// The module mapped and interposed; StartWriting() after any platform switch loads it and
// makes registry_ a ready writable object on scratch_. TearDown closes registry_ before the
// fixture's balance checks.
class WriteTest : public ModuleTest {
  protected:
    void TearDown() override;
    void StartWriting();

    // The object's last Windows error.
    uint32_t LastError() const { return registry_.LastWinError().value; }
    std::optional<StoredValue> Stored(std::string_view name) const {
        return ReadStored(scratch_.key(), name);
    }
    // Stores a REG_SZ "before" under the name with the Win32 API.
    void StoreBefore(std::string_view name) const;
    static StoredValue Before();

    ScratchKey scratch_;
    tessel::RegistryObject registry_;
};

// WriteTest, started on the NT family without WOW64.
class StartedWriteTest : public WriteTest {
  protected:
    void SetUp() override;
};

}  // namespace win32_reg::test
