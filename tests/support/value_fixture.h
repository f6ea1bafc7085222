// The fixture of the value tests: the module started on the NT family, the 9x family or a
// WOW64 process, a ready object on a scratch key, and what the module hands the registry.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "support/module_fixture.h"
#include "support/scratch_key.h"
#include "support/value_bytes.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {

// The calls of one function in the interposer's log, in order.
std::vector<CallRecord> CallsOf(const Interposer& interposer, std::string_view function);

// Records what the module hands RegSetValueExA and RegSetValueExW, for the life of one
// object: patched over the interposer, which still counts, logs and fails the calls.
// The one CheckInterface call since `from` checks `string` as a host string for `self`, with
// `flag` (1 on reading, 0 on writing).
void ExpectOneStringCheck(const tessel::testing::HostProbe& probe, size_t from, tessel::Object self,
                          tessel::Object string, uint32_t flag);

class SetValueRecorder {
  public:
    struct Call {
        bool wide = false;
        DWORD type = 0;
        bool nullData = false;
        Bytes data;  // the size handed over, in bytes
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

// The object's serialized form, as the host's serializer writes it.
Bytes SerializedForm(tessel::Host& host, tessel::Object object);
// The serialized form of a sample object with this payload.
Bytes SerializedSample(tessel::Host& host, const Bytes& payload);

// What the module finds at load; NT, not WOW64, unless set.
struct Platform {
    bool nineX = false;  // GetVersion reports the 9x family
    bool wow64 = false;  // IsWow64Process reports a WOW64 process
};
inline constexpr Platform NT{};
inline constexpr Platform NINE_X{.nineX = true};
inline constexpr Platform WOW64{.wow64 = true};
inline constexpr DWORD NINE_X_VERSION = 0x80000A04;

// The module mapped and interposed, and a scratch key. The test (or a fixture below) starts
// the module with StartOn() after any further platform switch. TearDown closes registry_
// before the fixture's balance checks; objects from Ready() close at the end of their scope.
class ValueTest : public ModuleTest {
  protected:
    void TearDown() override;

    // The host's load call with the platform set before it; it must load and register.
    void StartOn(Platform platform);
    // A ready object on scratch_, read-only unless `writable`; live_ is then the host blocks
    // in use.
    tessel::RegistryObject Ready(bool writable = false);
    // StartOn(platform), then registry_ ready and writable and the interposer's counts reset.
    void StartWriting(Platform platform = NT);

    HKEY key() const { return scratch_.key(); }
    // registry_'s last Windows error.
    uint32_t LastError() const { return registry_.LastWinError().value; }
    std::optional<StoredValue> Stored(std::string_view name) const {
        return ReadStored(scratch_.key(), name);
    }
    // A sample object with that payload, and a sample's payload (empty for another object).
    tessel::Object Sample(const Bytes& payload) { return host_.CreateSample(HostBytes(payload)); }
    Bytes PayloadOf(tessel::Object sample) const { return BytesOf(host_.SamplePayload(sample)); }
    // Stores a REG_SZ "before" under the name with the Win32 API.
    void StoreBefore(std::string_view name) const;
    static StoredValue Before();

    ScratchKey scratch_;
    tessel::RegistryObject registry_;  // the writable object of StartWriting
    size_t live_ = 0;                  // host blocks of a ready object: its root path
};

// Started on platform P; the test makes its objects with Ready().
template <Platform P = NT>
class StartedValueTest : public ValueTest {
  protected:
    void SetUp() override {
        ValueTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        StartOn(P);
    }
};

// Started on platform P with registry_ ready and writable.
template <Platform P = NT>
class WritingValueTest : public ValueTest {
  protected:
    void SetUp() override {
        ValueTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        StartWriting(P);
    }
};

}  // namespace win32_reg::test
