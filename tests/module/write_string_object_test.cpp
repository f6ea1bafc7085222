// Type id 56: host string objects (UTF-16 on the NT family, ANSI on the 9x family, inline up
// to 512 exported bytes) and TextRecords (the used count in characters, bounded by the
// record's block and cut after its first zero character).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/value_fixture.h"
#include "tessel/testing/host_probe.h"

namespace win32_reg::test {
namespace {

using tessel::Object;
using tessel::Status;

// A string's MeasureString or ExportString that fails, for a text inline or in a block.
struct StringFailureCase {
    // Doubles as the name of the value written, so each row stores into a value of its own.
    const char* what;
    int position;
    Status status;
    // Characters in the string, chosen on both sides of the 512-byte inline limit. 5 characters
    // export to 12 bytes in UTF-16 or 6 in ANSI and stay inline; 600 export to 1202 or 601 and
    // need a block on either family.
    size_t length;
};
// The statuses differ between the two rows of each function, so a fixed error code in place of the
// injected one would fail at least one of them.
constexpr StringFailureCase STRING_FAILURES[] = {
    {"measure", tessel::string_pos::MeasureString, ERR_ACCESS_DENIED, 5},
    {"measure, long", tessel::string_pos::MeasureString, ERR_TYPE_MISMATCH, 600},
    {"export", tessel::string_pos::ExportString, ERR_ACCESS_DENIED, 5},
    {"export, long", tessel::string_pos::ExportString, ERR_NOT_IMPLEMENTED, 600},
};

// A record over a copy of `text` in a block of 64 characters filled with 'x' after it.
struct Record {
    // The text must fit in 64 characters, because the copy below is not bounded. usedCount and
    // capacity go into the record as given, even where they disagree with the text, which is what
    // lets a case describe a bad count.
    Record(std::u16string_view text, uint32_t usedCount, uint32_t capacity) {
        // The filler is not zero, so reading past the text shows up as 'x' in the written bytes
        // instead of ending at a stray terminator.
        for (char16_t& c : block) {
            c = u'x';
        }
        std::memcpy(block, text.data(), text.size() * 2);
        // The record points into this object's own block. A copied Record would still point at the
        // block of the original, so keep it where it was built.
        record = TextRecord{block, usedCount, capacity};
        std::memcpy(copy, block, sizeof(block));
        recordCopy = record;
    }
    // Compares the record's fields as well as its characters, so a changed used count, capacity or
    // pointer is caught along with changed text.
    bool Unchanged() const {
        return std::memcmp(block, copy, sizeof(block)) == 0 &&
               std::memcmp(&record, &recordCopy, sizeof(record)) == 0;
    }
    char16_t block[64];
    char16_t copy[64];
    TextRecord record;
    TextRecord recordCopy;
};

// Writes of host strings on platform P.
template <Platform P>
class StringWriteTest : public WritingValueTest<P> {
  protected:
    // A failing MeasureString or ExportString: its status comes back, nothing is written and
    // no block is left.
    void ExpectStringFailuresWriteNothing(char16_t fill) {
        for (const StringFailureCase& c : STRING_FAILURES) {
            SCOPED_TRACE(c.what);
            tessel::HostObject string(this->host_,
                                      this->host_.CreateString(std::u16string(c.length, fill)));
            const Object handle = string.get();
            this->StoreBefore(c.what);
            this->interposer_->ResetCounts();
            const size_t live = this->host_.heap().LiveBlocks();
            this->probe_.SetStringFailure(c.position, c.status);
            EXPECT_EQ(
                this->registry_.SetValue(nullptr, c.what, value_type::StringObject, &handle, 0),
                c.status);
            this->probe_.SetStringFailure(c.position, 0);
            EXPECT_EQ(this->interposer_->Calls("RegSetValueExA") +
                          this->interposer_->Calls("RegSetValueExW"),
                      0u);
            EXPECT_EQ(this->Stored(c.what), ValueTest::Before());
            EXPECT_EQ(this->LastError(), 0u);
            EXPECT_EQ(this->host_.heap().LiveBlocks(), live) << "no block left";
        }
    }
};

using WriteStringObjectTest = StringWriteTest<NT>;

TEST_F(WriteStringObjectTest, TextRecordsWriteTheirCharactersAndTerminator) {
    SetValueRecorder recorder(module_);
    using namespace std::string_view_literals;
    struct Case {
        const char* name;
        std::u16string_view text;  // the block's leading characters, 'x' after them
        uint32_t usedCount;
        uint32_t capacity;
        bool wide;  // else the empty string through the ANSI call
        std::vector<uint8_t> handed;
    };
    // Capacity counts bytes, and 0 means no block. The expected length is the used count plus one
    // character, at most capacity / 2, cut after the first zero; a used count of 0 gives the empty
    // string. For "bounded", 6 + 1 characters are asked for but 6 bytes hold 3, so a, b and c go
    // out with no terminator. For "read back", 8 + 1 characters are limited to 8 / 2 = 4, which is
    // the text with its zero.
    const Case cases[] = {
        {"three", u"abc\0"sv, 3, 0, true, WideBytes(u"abc\0"sv, false)},
        {"three in a block", u"abc\0"sv, 3, 32, true, WideBytes(u"abc\0"sv, false)},
        // Filled by a read: the used count holds the bytes with the terminator.
        {"read back", u"abc\0"sv, 8, 8, true, WideBytes(u"abc\0"sv, false)},
        {"read back, larger block", u"abc\0"sv, 8, 128, true, WideBytes(u"abc\0"sv, false)},
        // The block bounds the bytes, rounded down to whole characters.
        {"bounded", u"abcdef"sv, 6, 6, true, WideBytes(u"abc"sv, false)},
        {"odd capacity", u"abcdef"sv, 6, 7, true, WideBytes(u"abc"sv, false)},
        {"capacity one", u"abcdef"sv, 6, 1, false, {0}},
        // Cut after the first zero character.
        {"inner zero", u"ab\0cd\0"sv, 5, 0, true, WideBytes(u"ab\0"sv, false)},
        {"leading zero", u"\0abc\0"sv, 4, 0, false, {0}},
        {"used zero", u"abc\0"sv, 0, 0, false, {0}},
        {"used zero in a block", u"abc\0"sv, 0, 32, false, {0}},
        // A used count beyond the block with no zero in it: the block's characters.
        {"huge in a block", u"abcdefgh"sv, 0xFFFFFFFF, 8, true, WideBytes(u"abcd"sv, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record record(c.text, c.usedCount, c.capacity);
        // Drops the call of the previous case, so that index 0 below is the call made for this
        // one.
        recorder.clear();
        EXPECT_EQ(registry_.SetValue(nullptr, c.name, value_type::StringObject, &record.record, 0),
                  0);
        // Asserted rather than expected, because the lines below index the first call.
        ASSERT_EQ(recorder.calls().size(), 1u);
        EXPECT_EQ(recorder.calls()[0].wide, c.wide);
        EXPECT_EQ(recorder.calls()[0].type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(recorder.calls()[0].data, c.handed);
        const std::optional<StoredValue> stored = Stored(c.name);
        // Stops here when nothing was stored, since the optional is dereferenced next.
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
        if (c.wide) {
            // The registry may add a terminator that the bytes leave out.
            ASSERT_GE(stored->bytes.size(), c.handed.size());
            EXPECT_TRUE(std::equal(c.handed.begin(), c.handed.end(), stored->bytes.begin()));
            if (c.handed.back() == 0) {
                EXPECT_EQ(stored->bytes, c.handed);
            }
        } else {
            // The single zero byte given to the ANSI call reads back as a UTF-16 terminator, so
            // the stored bytes differ from the handed ones and are compared with the wide form.
            EXPECT_EQ(*stored, WideValue(u""));
        }
        EXPECT_TRUE(record.Unchanged());
        EXPECT_EQ(LastError(), 0u);
    }
}

TEST_F(WriteStringObjectTest, NoRecordOrNoTextWritesTheEmptyString) {
    SetValueRecorder recorder(module_);
    // The used count and capacity would allow 5 characters, so the null text pointer alone must
    // lead to the empty string.
    TextRecord noText{nullptr, 5, 10};
    for (const void* data :
         {static_cast<const void*>(nullptr), static_cast<const void*>(&noText)}) {
        recorder.clear();
        EXPECT_EQ(registry_.SetValue(nullptr, "empty", value_type::StringObject, data, 0), 0);
        ASSERT_EQ(recorder.calls().size(), 1u);
        EXPECT_FALSE(recorder.calls()[0].wide);
        EXPECT_EQ(recorder.calls()[0].data, std::vector<uint8_t>{0});
        EXPECT_EQ(Stored("empty"), WideValue(u""));
    }
}

TEST_F(WriteStringObjectTest, AUsedCountWithoutABlockThatOverflowsIsRefused) {
    // At two bytes a character, 0x80000000 characters take 0x100000000 bytes, one more than 32
    // bits can hold. Capacity 0 gives no bound to fall back on, while the even larger count of
    // "huge in a block" above is accepted because its block limits it to 4 characters.
    Record record(u"abc", 0x80000000u, 0);
    interposer_->ResetCounts();
    EXPECT_EQ(registry_.SetValue(nullptr, "overflow", value_type::StringObject, &record.record, 0),
              ERR_BAD_PARAMETER);
    EXPECT_EQ(Stored("overflow"), std::nullopt);
    EXPECT_EQ(interposer_->Calls("RegSetValueExW") + interposer_->Calls("RegSetValueExA"), 0u);
    EXPECT_EQ(LastError(), 0u);
}

TEST_F(WriteStringObjectTest, HostStringsAreExportedInUtf16InlineUpTo512Bytes) {
    SetValueRecorder recorder(module_);
    struct Case {
        const char* name;
        size_t length;
        uint64_t blocks;
    };
    for (const Case& c :
         {Case{"short", 5, 0}, Case{"255", 255, 0}, Case{"256", 256, 1}, Case{"long", 1000, 1}}) {
        SCOPED_TRACE(c.name);
        std::u16string text;
        for (size_t i = 0; i < c.length; ++i) {
            text.push_back(static_cast<char16_t>(u'a' + i % 26));
        }
        tessel::HostObject string(host_, host_.CreateString(text));
        ASSERT_TRUE(string);
        const Object handle = string.get();
        recorder.clear();
        const uint64_t allocations = host_.heap().Allocations();
        const size_t live = host_.heap().LiveBlocks();
        const size_t checks = probe_.InterfaceChecks().size();
        EXPECT_EQ(registry_.SetValue(nullptr, c.name, value_type::StringObject, &handle, 0), 0);
        EXPECT_EQ(host_.heap().Allocations(), allocations + c.blocks);
        if (c.blocks != 0) {
            EXPECT_EQ(probe_.RequestSizes(allocations),
                      std::vector<uint32_t>{static_cast<uint32_t>(2 * (c.length + 1))})
                << "the measured bytes";
        }
        EXPECT_EQ(host_.heap().LiveBlocks(), live);
        ExpectOneStringCheck(probe_, checks, registry_.get(), handle, 0);
        ASSERT_EQ(recorder.calls().size(), 1u);
        EXPECT_TRUE(recorder.calls()[0].wide);
        EXPECT_EQ(recorder.calls()[0].data, WideValue(text).bytes) << "the measured bytes";
        EXPECT_EQ(Stored(c.name), WideValue(text));
        EXPECT_EQ(host_.StringText(handle), text);
        EXPECT_EQ(LastError(), 0u);
    }
}

// Even on the NT family an empty string goes through the ANSI call as one zero byte, the same form
// that empty records and null data take.
TEST_F(WriteStringObjectTest, AnEmptyHostStringWritesTheEmptyString) {
    SetValueRecorder recorder(module_);
    tessel::HostObject string(host_, host_.CreateString(u""));
    const Object handle = string.get();
    EXPECT_EQ(registry_.SetValue(nullptr, "empty", value_type::StringObject, &handle, 0), 0);
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_FALSE(recorder.calls()[0].wide);
    EXPECT_EQ(recorder.calls()[0].data, std::vector<uint8_t>{0});
    EXPECT_EQ(Stored("empty"), WideValue(u""));
}

TEST_F(WriteStringObjectTest, AnObjectOfAnotherInterfaceIsRefusedWithCheckInterfacesStatus) {
    tessel::HostObject sample(host_, Sample({1, 2}));
    ASSERT_TRUE(sample);
    // The handle belongs to a live object, so the refusal comes from its interface and not from a
    // bad handle.
    const Object handle = sample.get();
    interposer_->ResetCounts();
    EXPECT_EQ(registry_.SetValue(nullptr, "sample", value_type::StringObject, &handle, 0),
              ERR_TYPE_MISMATCH);
    EXPECT_EQ(Stored("sample"), std::nullopt);
    EXPECT_EQ(interposer_->Calls("RegSetValueExA") + interposer_->Calls("RegSetValueExW"), 0u);
    EXPECT_EQ(LastError(), 0u);
    // A Registry object is a live host object too, of yet another interface.
    const Object self = registry_.get();
    EXPECT_EQ(registry_.SetValue(nullptr, "self", value_type::StringObject, &self, 0),
              ERR_TYPE_MISMATCH);
    EXPECT_EQ(Stored("self"), std::nullopt);
}

TEST_F(WriteStringObjectTest, AFailedBlockWritesNothingAndLeavesNothingAllocated) {
    const std::u16string text(300, u's');
    tessel::HostObject string(host_, host_.CreateString(text));
    const Object handle = string.get();
    const std::string longName(60, 'n');
    struct Case {
        const char* name;
        uint64_t failAt;  // the export block first, then the wide name's
    };
    for (const Case& c : {Case{"short", 1}, Case{longName.c_str(), 1}, Case{longName.c_str(), 2}}) {
        SCOPED_TRACE(c.failAt);
        StoreBefore(c.name);
        interposer_->ResetCounts();
        const size_t live = host_.heap().LiveBlocks();
        probe_.FailAllocationAfter(c.failAt);
        EXPECT_EQ(registry_.SetValue(nullptr, c.name, value_type::StringObject, &handle, 0),
                  ERR_NO_MEMORY);
        probe_.FailAllocationAfter(0);
        EXPECT_EQ(host_.heap().LiveBlocks(), live);
        EXPECT_EQ(Stored(c.name), Before());
        EXPECT_EQ(interposer_->Calls("RegSetValueExW"), 0u);
        EXPECT_EQ(LastError(), 0u);
    }
}

TEST_F(WriteStringObjectTest, AFailedMeasureOrExportIsReturnedWithNothingWritten) {
    ExpectStringFailuresWriteNothing(u's');
}

TEST_F(WriteStringObjectTest, AFailedRegistryCallReleasesTheExportBlock) {
    // Long enough for an export block, so the block is live at the moment the registry call fails.
    tessel::HostObject string(host_, host_.CreateString(std::u16string(300, u's')));
    const Object handle = string.get();
    const size_t live = host_.heap().LiveBlocks();
    interposer_->FailCall("RegSetValueExW", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(registry_.SetValue(nullptr, "denied", value_type::StringObject, &handle, 0),
              ERR_ACCESS_DENIED);
    // Here a Win32 call failed, so its code stays readable as the last error beside the returned
    // status.
    EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(host_.heap().LiveBlocks(), live);
    EXPECT_EQ(Stored("denied"), std::nullopt);
}

using WriteStringObjectNineXTest = StringWriteTest<NINE_X>;

TEST_F(WriteStringObjectNineXTest, HostStringsAreExportedInAnsiAndWrittenAsTheyCome) {
    SetValueRecorder recorder(module_);
    // Up to 512 measured bytes the export goes inline; beyond, into one block of the measured
    // bytes in whole UTF-16 units, the storage of both families' exports.
    struct Case {
        const char* name;
        size_t length;
        std::vector<uint32_t> requests;
    };
    for (const Case& c : {Case{"short", 5, {}}, Case{"511", 511, {}}, Case{"512", 512, {514}},
                          Case{"513", 513, {514}}}) {
        SCOPED_TRACE(c.name);
        const std::string ansi(c.length, 'q');
        tessel::HostObject string(host_, host_.CreateString(std::u16string(c.length, u'q')));
        const Object handle = string.get();
        recorder.clear();
        interposer_->ResetCounts();
        const uint64_t allocations = host_.heap().Allocations();
        const size_t checks = probe_.InterfaceChecks().size();
        EXPECT_EQ(registry_.SetValue(nullptr, c.name, value_type::StringObject, &handle, 0), 0);
        EXPECT_EQ(probe_.RequestSizes(allocations), c.requests);
        ExpectOneStringCheck(probe_, checks, registry_.get(), handle, 0);
        ASSERT_EQ(recorder.calls().size(), 1u);
        EXPECT_FALSE(recorder.calls()[0].wide);
        EXPECT_EQ(recorder.calls()[0].data, AnsiBytes(ansi));
        EXPECT_EQ(interposer_->Calls("WideCharToMultiByte"), 0u) << "the host converts";
        EXPECT_EQ(Stored(c.name), WideValue(std::u16string(c.length, u'q')));
    }
}

TEST_F(WriteStringObjectNineXTest, TextRecordsAreConverted) {
    SetValueRecorder recorder(module_);
    // The explicit length 4 keeps the zero in the view. A used count of 3 plus one character
    // covers r, e, c and that zero, which become four ANSI bytes.
    Record record(std::u16string_view(u"rec\0", 4), 3, 0);
    EXPECT_EQ(registry_.SetValue(nullptr, "record", value_type::StringObject, &record.record, 0),
              0);
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_FALSE(recorder.calls()[0].wide);
    EXPECT_EQ(recorder.calls()[0].data, (std::vector<uint8_t>{'r', 'e', 'c', 0}));
    EXPECT_EQ(Stored("record"), WideValue(u"rec"));
    EXPECT_TRUE(record.Unchanged());
}

TEST_F(WriteStringObjectNineXTest, AFailedMeasureOrExportIsReturnedWithNothingWritten) {
    ExpectStringFailuresWriteNothing(u'q');
}

TEST_F(WriteStringObjectNineXTest, AFailedRegistryCallLeavesItsCodeAndReleasesTheBlock) {
    // 5 characters are exported inline and 600 into a block, so the refused call is tried with and
    // without a block to release.
    for (size_t length : {5u, 600u}) {
        SCOPED_TRACE(length);
        tessel::HostObject string(host_, host_.CreateString(std::u16string(length, u'q')));
        const Object handle = string.get();
        const size_t live = host_.heap().LiveBlocks();
        // Armed again in each pass, since each pass makes a write of its own that has to be
        // refused.
        interposer_->FailCall("RegSetValueExA", 1, ERROR_ACCESS_DENIED);
        EXPECT_EQ(registry_.SetValue(nullptr, "denied", value_type::StringObject, &handle, 0),
                  ERR_ACCESS_DENIED);
        EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(host_.heap().LiveBlocks(), live);
        EXPECT_EQ(Stored("denied"), std::nullopt);
    }
}

TEST_F(WriteStringObjectNineXTest, AFailedExportBlockWritesNothing) {
    tessel::HostObject string(host_, host_.CreateString(std::u16string(600, u'q')));
    const Object handle = string.get();
    interposer_->ResetCounts();
    probe_.FailAllocationAfter(1);
    EXPECT_EQ(registry_.SetValue(nullptr, "long", value_type::StringObject, &handle, 0),
              ERR_NO_MEMORY);
    probe_.FailAllocationAfter(0);
    EXPECT_EQ(Stored("long"), std::nullopt);
    EXPECT_EQ(interposer_->Calls("RegSetValueExA"), 0u);
}

}  // namespace
}  // namespace win32_reg::test
