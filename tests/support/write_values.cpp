/*
 * Reads back what the registry holds, builds values to compare it with, and captures the data a
 * module passes to the two set functions. Values are compared as a type and raw bytes, so text is
 * spelled out in UTF-16 units here. The fixture loads the module, opens a writable object and
 * clears the call counts, and closes the object before the base class tears down.
 */
#include "support/write_values.h"

#include <cstring>
#include <sstream>

namespace win32_reg::test {

std::optional<StoredValue> ReadStored(HKEY key, std::string_view name) {
    const std::wstring wide(name.begin(), name.end());
    DWORD type = 0;
    DWORD size = 0;
    LONG result = RegQueryValueExW(key, wide.c_str(), nullptr, &type, nullptr, &size);
    if (result == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    EXPECT_EQ(result, ERROR_SUCCESS) << "size query of " << name;
    StoredValue value;
    // The buffer has 8 bytes to spare, so a value of 0 bytes still gets a real buffer, and a size
    // that differs from the first answer shows up in the check below. The resize cuts the spare
    // fill off.
    value.bytes.assign(size + 8, 0xA5);
    DWORD filled = size + 8;
    result = RegQueryValueExW(key, wide.c_str(), nullptr, &type, value.bytes.data(), &filled);
    EXPECT_EQ(result, ERROR_SUCCESS) << "read of " << name;
    EXPECT_EQ(filled, size) << name;
    value.type = type;
    value.bytes.resize(filled);
    return value;
}

StoredValue DwordValue(uint32_t value) {
    StoredValue stored{REG_DWORD, std::vector<uint8_t>(4)};
    std::memcpy(stored.bytes.data(), &value, 4);
    return stored;
}

StoredValue BinaryValue(std::vector<uint8_t> bytes) {
    return StoredValue{REG_BINARY, std::move(bytes)};
}

StoredValue WideValue(std::u16string_view text, bool terminated) {
    StoredValue stored{REG_SZ, {}};
    // Low byte first, as Windows stores UTF-16: "b" (0x62) gives 62 00.
    for (char16_t c : text) {
        stored.bytes.push_back(static_cast<uint8_t>(c & 0xff));
        stored.bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    if (terminated) {
        stored.bytes.push_back(0);
        stored.bytes.push_back(0);
    }
    return stored;
}

std::string Describe(const std::optional<StoredValue>& value) {
    if (!value) {
        return "(no value)";
    }
    std::ostringstream out;
    // Type and size are written before std::hex takes effect, so they are decimal and the bytes
    // hexadecimal: DwordValue(10) gives "type 4, 4 bytes: a 0 0 0".
    out << "type " << value->type << ", " << value->bytes.size() << " bytes:" << std::hex;
    for (uint8_t byte : value->bytes) {
        out << ' ' << static_cast<int>(byte);
    }
    return out.str();
}

// GoogleTest picks this up by its name and namespace to show a value in a failed comparison.
void PrintTo(const StoredValue& value, std::ostream* out) {
    *out << Describe(value);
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

SetValueRecorder* SetValueRecorder::active_ = nullptr;

SetValueRecorder::SetValueRecorder(HMODULE module) {
    EXPECT_EQ(active_, nullptr) << "one recorder at a time";
    active_ = this;
    ansi_ = ImportPatch(module, "RegSetValueExA", reinterpret_cast<const void*>(&RecordA));
    wide_ = ImportPatch(module, "RegSetValueExW", reinterpret_cast<const void*>(&RecordW));
    EXPECT_TRUE(ansi_.ok()) << ansi_.error();
    EXPECT_TRUE(wide_.ok()) << wide_.error();
}

SetValueRecorder::~SetValueRecorder() {
    // The imports go back first: a call through a replaced one after active_ is cleared would use
    // a null pointer.
    wide_.Restore();
    ansi_.Restore();
    active_ = nullptr;
}

void SetValueRecorder::Record(bool wide, DWORD type, const BYTE* data, DWORD size) {
    Call call{wide, type, data == nullptr, {}};
    if (data != nullptr) {
        call.data.assign(data, data + size);
    }
    calls_.push_back(std::move(call));
}

LONG WINAPI SetValueRecorder::RecordA(HKEY key, LPCSTR name, DWORD reserved, DWORD type,
                                      const BYTE* data, DWORD size) {
    // Recorded before the call goes on, so a call that then fails is in the list too.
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

void WriteTest::TearDown() {
    registry_.Close();
    ModuleTest::TearDown();
}

void WriteTest::StartWriting() {
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(entryResult_);
    registry_ = ReadyObject(host_, scratch_.RootText(), true);
    interposer_->ResetCounts();
}

void WriteTest::StoreBefore(std::string_view name) const {
    const std::string text(name);
    ASSERT_EQ(RegSetValueExA(scratch_.key(), text.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>("before"), 7),
              ERROR_SUCCESS);
}

// Six letters and the zero, 2 bytes each: 14 bytes, though StoreBefore passes 7, since the wide
// query returns the text as UTF-16.
StoredValue WriteTest::Before() {
    return WideValue(u"before");
}

void StartedWriteTest::SetUp() {
    WriteTest::SetUp();
    if (HasFatalFailure()) {
        return;
    }
    StartWriting();
}

}  // namespace win32_reg::test
