#include "support/value_fixture.h"

namespace win32_reg::test {

void ExpectOneStringCheck(const tessel::testing::HostProbe& probe, size_t from, tessel::Object self,
                          tessel::Object string, uint32_t flag) {
    ASSERT_EQ(probe.InterfaceChecks().size(), from + 1);
    const tessel::testing::HostProbe::InterfaceCheck& check = probe.InterfaceChecks().back();
    EXPECT_EQ(check.self, self);
    EXPECT_EQ(check.other, string);
    EXPECT_EQ(check.interfaceId, tessel::IID_STRING);
    EXPECT_EQ(check.reserved1, 0u);
    EXPECT_EQ(check.reserved2, 0u);
    EXPECT_EQ(check.flag, flag);
}

std::vector<CallRecord> CallsOf(const Interposer& interposer, std::string_view function) {
    std::vector<CallRecord> calls;
    for (const CallRecord& call : interposer.Log()) {
        if (call.function == function) {
            calls.push_back(call);
        }
    }
    return calls;
}

Bytes SerializedForm(tessel::Host& host, tessel::Object object) {
    uint32_t count = 0;
    // Asks twice: a null buffer of 0 bytes must be refused as too small and still set count, which
    // then sizes the buffer for the real call.
    EXPECT_EQ(tessel::RootSerializeObject(host.root(), object, nullptr, 0, &count),
              ERR_BUFFER_TOO_SMALL);
    Bytes bytes(count);
    EXPECT_EQ(tessel::RootSerializeObject(host.root(), object, bytes.data(), count, &count), 0);
    return bytes;
}

Bytes SerializedSample(tessel::Host& host, const Bytes& payload) {
    tessel::Object sample = host.CreateSample(HostBytes(payload));
    EXPECT_NE(sample, nullptr);
    Bytes bytes = SerializedForm(host, sample);
    host.CloseObject(sample);
    return bytes;
}

SetValueRecorder* SetValueRecorder::active_ = nullptr;

SetValueRecorder::SetValueRecorder(HMODULE module) {
    EXPECT_EQ(active_, nullptr) << "one recorder at a time";
    // Set before the patches go in, because a replaced import may be called as soon as its slot
    // changes.
    active_ = this;
    ansi_ = ImportPatch(module, "RegSetValueExA", reinterpret_cast<const void*>(&RecordA));
    wide_ = ImportPatch(module, "RegSetValueExW", reinterpret_cast<const void*>(&RecordW));
    EXPECT_TRUE(ansi_.ok()) << ansi_.error();
    EXPECT_TRUE(wide_.ok()) << wide_.error();
}

SetValueRecorder::~SetValueRecorder() {
    wide_.Restore();
    ansi_.Restore();
    active_ = nullptr;
}

void SetValueRecorder::Record(bool wide, DWORD type, const BYTE* data, DWORD size) {
    // Null data is flagged apart from the byte list, since a non-null pointer with size 0 leaves
    // the list empty too.
    Call call{wide, type, data == nullptr, {}};
    if (data != nullptr) {
        call.data.assign(data, data + size);
    }
    calls_.push_back(std::move(call));
}

LONG WINAPI SetValueRecorder::RecordA(HKEY key, LPCSTR name, DWORD reserved, DWORD type,
                                      const BYTE* data, DWORD size) {
    active_->Record(false, type, data, size);
    return active_->ansi_.original_as<decltype(&RegSetValueExA)>()(key, name, reserved, type, data,
                                                                   size);
}

LONG WINAPI SetValueRecorder::RecordW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type,
                                      const BYTE* data, DWORD size) {
    active_->Record(true, type, data, size);
    return active_->wide_.original_as<decltype(&RegSetValueExW)>()(key, name, reserved, type, data,
                                                                   size);
}

void ValueTest::TearDown() {
    // registry_ is a member and would otherwise be closed only by its destructor, after TearDown
    // has run.
    registry_.Close();
    ModuleTest::TearDown();
}

void ValueTest::StartOn(Platform platform) {
    if (platform.nineX) {
        interposer_->SetVersion(NINE_X_VERSION);
    }
    if (platform.wow64) {
        interposer_->SetWow64(true);
    }
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(entryResult_);
    ASSERT_NE(host_.FindInterface(win32_reg::IID_REGISTRY), nullptr);
}

tessel::RegistryObject ValueTest::Ready(bool writable) {
    tessel::RegistryObject registry = ReadyObject(host_, scratch_.RootText(), writable);
    live_ = host_.heap().LiveBlocks();
    return registry;
}

void ValueTest::StartWriting(Platform platform) {
    StartOn(platform);
    // A failed assert in StartOn ends only StartOn, so the failure has to be looked for here.
    if (HasFatalFailure()) {
        return;
    }
    registry_ = Ready(true);
    interposer_->ResetCounts();
}

void ValueTest::StoreBefore(std::string_view name) const {
    const std::string text(name);
    // The 7 bytes are the six letters and the terminating zero.
    ASSERT_EQ(RegSetValueExA(scratch_.key(), text.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>("before"), 7),
              ERROR_SUCCESS);
}

StoredValue ValueTest::Before() {
    return WideValue(u"before");
}

}  // namespace win32_reg::test
