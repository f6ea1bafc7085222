// GetValue with requested id 10 on the 9x family: the ANSI value read into a buffer of five
// bytes per wide character of the caller's buffer, then converted; conversions that do not
// fit and ANSI texts too large for their buffer are reported as too small.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/import_patch.h"
#include "support/module_fixture.h"
#include "support/read_values.h"
#include "support/value_fixture.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;

using GetValue9xTest = StartedValueTest<NINE_X>;

// The buffer sizes the module hands RegQueryValueExA, for the life of one object: patched
// over the interposer, which still counts and logs the calls.
class QuerySizeRecorder {
  public:
    explicit QuerySizeRecorder(HMODULE module) {
        active_ = this;
        patch_ = ImportPatch(module, "RegQueryValueExA", reinterpret_cast<const void*>(&Record));
        EXPECT_TRUE(patch_.ok()) << patch_.error();
    }
    ~QuerySizeRecorder() {
        patch_.Restore();
        active_ = nullptr;
    }
    QuerySizeRecorder(const QuerySizeRecorder&) = delete;
    QuerySizeRecorder& operator=(const QuerySizeRecorder&) = delete;

    // The size each call was handed; UNTOUCHED for a null size pointer.
    const std::vector<DWORD>& sizes() const { return sizes_; }

  private:
    static LONG WINAPI Record(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                              LPDWORD size) {
        active_->sizes_.push_back(size != nullptr ? *size : UNTOUCHED);
        return active_->patch_.original_as<decltype(&RegQueryValueExA)>()(key, name, reserved, type,
                                                                          data, size);
    }

    static QuerySizeRecorder* active_;
    ImportPatch patch_;
    std::vector<DWORD> sizes_;
};

QuerySizeRecorder* QuerySizeRecorder::active_ = nullptr;

TEST_F(GetValue9xTest, ReadsTheAnsiTextAndConvertsIt) {
    PutAnsiText(key(), "text", "ansi text");
    RegistryObject registry = Ready();
    interposer_->ResetCounts();
    const uint64_t before = host_.heap().Allocations();

    Read read = ReadInto(registry, "text", value_type::WideText, 64);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.size, 20u);
    EXPECT_EQ(read.type, value_type::WideText);
    EXPECT_EQ(read.Head(20), WideBytes(u"ansi text"));
    EXPECT_TRUE(read.UntouchedFrom(20));
    EXPECT_EQ(interposer_->Calls("RegQueryValueExA"), 1u);
    EXPECT_EQ(interposer_->Calls("RegQueryValueExW"), 0u);
    EXPECT_EQ(interposer_->Calls("MultiByteToWideChar"), 1u);
    for (const CallRecord& call : interposer_->Log()) {
        if (call.function == "MultiByteToWideChar") {
            EXPECT_EQ(call.detail, static_cast<uint64_t>(CP_ACP));
        }
    }
    // The ANSI buffer: one block of the object's heap of five bytes per character, given back.
    EXPECT_EQ(probe_.RequestSizes(before), std::vector<uint32_t>{160});
    EXPECT_EQ(host_.heap().LiveBlocks(), live_);
    EXPECT_EQ(LastWinError(registry), 0u);
}

TEST_F(GetValue9xTest, SizeQueryNeedsNoBuffer) {
    PutAnsiText(key(), "text", "ansi text");
    RegistryObject registry = Ready();
    const uint64_t before = host_.heap().Allocations();
    SizeQuery query = QuerySize(registry, "text", value_type::WideText);
    EXPECT_EQ(query.status, 0);
    EXPECT_EQ(query.size, 20u) << "two bytes per ANSI byte";
    EXPECT_EQ(query.type, value_type::WideText);
    EXPECT_EQ(host_.heap().Allocations(), before);
}

TEST_F(GetValue9xTest, EmptyValueIsOneZeroCharacter) {
    PutValue(key(), "empty", REG_SZ, "", 0);
    RegistryObject registry = Ready();
    Read read = ReadInto(registry, "empty", value_type::WideText, 8);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.size, 2u);
    EXPECT_EQ(read.Head(2), Bytes(2, 0));
    EXPECT_TRUE(read.UntouchedFrom(2));

    Read tiny = ReadInto(registry, "empty", value_type::WideText, 1);
    EXPECT_EQ(tiny.status, ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(tiny.size, 2u);
    EXPECT_TRUE(tiny.UntouchedFrom(0));
    EXPECT_EQ(host_.heap().LiveBlocks(), live_);
}

TEST_F(GetValue9xTest, ValueOtherThanTextIsATypeMismatch) {
    PutDword(key(), "dword", 5);
    RegistryObject registry = Ready();
    Read read = ReadInto(registry, "dword", value_type::WideText, 16);
    EXPECT_EQ(read.status, ERR_TYPE_MISMATCH);
    EXPECT_EQ(read.size, 0u);
    EXPECT_EQ(read.type, value_type::WideText);
    EXPECT_EQ(host_.heap().LiveBlocks(), live_);
}

// Ten characters and the zero fit the ANSI buffer of a 10-byte caller buffer (25 bytes) but
// not the caller's five characters: too small, with the bytes the wide text needs.
TEST_F(GetValue9xTest, ConversionThatDoesNotFitIsTooSmall) {
    PutAnsiText(key(), "text", "0123456789");
    RegistryObject registry = Ready();
    Read read = ReadInto(registry, "text", value_type::WideText, 10);
    EXPECT_EQ(read.status, ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(read.size, 22u);
    EXPECT_EQ(read.type, value_type::WideText);
    EXPECT_TRUE(read.UntouchedFrom(10));
    EXPECT_EQ(LastWinError(registry), 0u) << "the registry read succeeded";
    EXPECT_EQ(host_.heap().LiveBlocks(), live_);

    // The size it reported is enough.
    Read again = ReadInto(registry, "text", value_type::WideText, read.size);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.Head(22), WideBytes(u"0123456789"));
}

// The ANSI buffer holds five bytes for each whole character of the caller's buffer: 4 and 5
// bytes both give two characters and ten bytes, room for nine letters and the zero. The
// registry reads them whole; only the conversion finds them too many for the caller.
TEST_F(GetValue9xTest, AnsiBufferIsFiveBytesPerWholeCharacterOfTheCallersBuffer) {
    PutAnsiText(key(), "text", Letters(9));
    RegistryObject registry = Ready();
    for (uint32_t capacity : {4u, 5u}) {
        SCOPED_TRACE(testing::Message() << "capacity " << capacity);
        QuerySizeRecorder recorder(module_);
        interposer_->ResetCounts();
        const uint64_t before = host_.heap().Allocations();
        Read read = ReadInto(registry, "text", value_type::WideText, capacity);
        EXPECT_EQ(recorder.sizes(), std::vector<DWORD>{10});
        EXPECT_EQ(probe_.RequestSizes(before), std::vector<uint32_t>{10});
        EXPECT_EQ(LastWinError(registry), 0u) << "the registry read succeeded";
        EXPECT_EQ(interposer_->Calls("MultiByteToWideChar"), 2u) << "the conversion and its size";
        EXPECT_EQ(read.status, ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(read.size, 20u);
        EXPECT_EQ(read.type, value_type::WideText);
        EXPECT_TRUE(read.UntouchedFrom(capacity));
        EXPECT_EQ(host_.heap().LiveBlocks(), live_);
    }
}

// Twenty characters and the zero do not fit the ANSI buffer of a 4-byte caller buffer (10
// bytes): too small, with twice the ANSI size the registry reported.
TEST_F(GetValue9xTest, AnsiTextLargerThanItsBufferIsTooSmall) {
    PutAnsiText(key(), "text", Letters(20));
    RegistryObject registry = Ready();
    Read read = ReadInto(registry, "text", value_type::WideText, 4);
    EXPECT_EQ(read.status, ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(read.size, 42u);
    EXPECT_EQ(read.type, value_type::WideText);
    EXPECT_TRUE(read.UntouchedFrom(0));
    EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_MORE_DATA));
    EXPECT_EQ(host_.heap().LiveBlocks(), live_);
}

TEST_F(GetValue9xTest, FailedConversionIsAFailure) {
    PutAnsiText(key(), "text", "abc");
    RegistryObject registry = Ready();
    interposer_->FailCall("MultiByteToWideChar", 1, ERROR_INVALID_PARAMETER);
    Read read = ReadInto(registry, "text", value_type::WideText, 16);
    EXPECT_EQ(read.status, ERR_UNEXPECTED);
    EXPECT_EQ(read.size, 0u);
    EXPECT_EQ(read.type, value_type::WideText);
    EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(host_.heap().LiveBlocks(), live_);
}

TEST_F(GetValue9xTest, FailedAnsiBufferIsReturnedWithoutAsking) {
    PutAnsiText(key(), "text", "abc");
    RegistryObject registry = Ready();
    interposer_->ResetCounts();
    probe_.FailAllocationAfter(1);
    Read read = ReadInto(registry, "text", value_type::WideText, 16);
    EXPECT_EQ(read.status, ERR_NO_MEMORY);
    EXPECT_EQ(read.size, 0u);
    EXPECT_EQ(read.type, value_type::WideText);
    EXPECT_TRUE(read.UntouchedFrom(0));
    EXPECT_EQ(ValueQueries(*interposer_), 0u);
}

TEST_F(GetValue9xTest, MissingValueGivesTheMappedError) {
    RegistryObject registry = Ready();
    Read read = ReadInto(registry, "missing", value_type::WideText, 16);
    EXPECT_EQ(read.status, ERR_KEY_NOT_FOUND);
    EXPECT_EQ(read.size, 0u);
    EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(host_.heap().LiveBlocks(), live_);
}

TEST_F(GetValue9xTest, TextRecordReceivesTheConvertedText) {
    PutAnsiText(key(), "text", "nine x");
    RegistryObject registry = Ready();
    TextRecord record = {nullptr, UNTOUCHED, UNTOUCHED};
    uint32_t size = UNTOUCHED;
    uint32_t type = value_type::StringObject;
    ASSERT_EQ(registry.GetValue(&size, nullptr, "text", &type, &record, 0), 0);
    EXPECT_EQ(size, 14u);
    EXPECT_EQ(type, value_type::WideText);
    EXPECT_EQ(record.text, nullptr);

    void* block = nullptr;
    ASSERT_EQ(tessel::SysMemAlloc(host_.root(), &block, 2), 0);
    record = {block, UNTOUCHED, 2};
    type = value_type::StringObject;
    EXPECT_EQ(registry.GetValue(&size, nullptr, "text", &type, &record, 0), 0);
    EXPECT_EQ(size, 14u);
    EXPECT_EQ(record.usedCount, 14u);
    EXPECT_EQ(record.capacity, 14u);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(record.text)), u"nine x");
    tessel::SysMemFree(host_.root(), record.text);
}

}  // namespace
}  // namespace win32_reg::test
