// GetValue with requested id 56: wide text into a TextRecord whose block lives on the root
// object's heap, or into the host string object that the record's first word holds.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/host/system.h"
#include "frame/status.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
#include "support/read_values.h"
#include "support/value_fixture.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::Object;
using tessel::RegistryObject;

// A read into a TextRecord; size and type start UNTOUCHED and 56.
using RecordRead = TargetRead;

// The record's own address is the read's target, so a null record passes straight through as a
// size query. The result's type is the request id until a read succeeds, which is why failed reads
// below still show StringObject.
RecordRead ReadRecord(const RegistryObject& registry, const char* name, TextRecord* record) {
    return ReadTarget(registry, name, value_type::StringObject, record);
}

// Stops at the first zero character, so the record must hold a block with a terminated text; a
// null text must not reach it. An embedded zero would hide whatever follows it.
std::u16string TextOf(const TextRecord& record) {
    return std::u16string(static_cast<const char16_t*>(record.text));
}

class ReadStringObjectTest : public StartedValueTest<> {
  protected:
    // A block of the root object's heap, filled with FILL, as a caller's record holds it.
    void* RootBlock(uint32_t size) {
        void* block = nullptr;
        // Expectations rather than assertions check this, because an assertion cannot leave a
        // function that returns a value. A failed allocation therefore shows up as a null return
        // after the reported failure.
        EXPECT_EQ(tessel::SysMemAlloc(host_.root(), &block, size), 0);
        if (block != nullptr) {
            std::memset(block, static_cast<int>(FILL), size);
        }
        return block;
    }
    void FreeRootBlock(void* block) { EXPECT_EQ(tessel::SysMemFree(host_.root(), block), 0); }
};

// Ten characters and the zero make 11 * 2 = 22 bytes, which the query reports without writing the
// record: both counters start as UNTOUCHED and must end so.
TEST_F(ReadStringObjectTest, RecordWithoutBlockAsksForTheSize) {
    PutWideText(key(), "text", u"0123456789");
    RegistryObject registry = Ready();
    TextRecord record = {nullptr, UNTOUCHED, UNTOUCHED};
    RecordRead read = ReadRecord(registry, "text", &record);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.size, 22u);
    EXPECT_EQ(read.type, value_type::WideText);
    EXPECT_EQ(record.text, nullptr);
    EXPECT_EQ(record.usedCount, UNTOUCHED);
    EXPECT_EQ(record.capacity, UNTOUCHED);

    // No record at all asks the same.
    RecordRead none = ReadRecord(registry, "text", nullptr);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.size, 22u);
    EXPECT_EQ(none.type, value_type::WideText);
}

TEST_F(ReadStringObjectTest, SmallBlockIsGrownToExactlyTheSize) {
    PutWideText(key(), "text", u"0123456789");
    RegistryObject registry = Ready();
    void* block = RootBlock(4);
    TextRecord record = {block, UNTOUCHED, 4};
    const uint64_t before = host_.heap().Allocations();
    RecordRead read = ReadRecord(registry, "text", &record);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.size, 22u);
    EXPECT_EQ(read.type, value_type::WideText);
    EXPECT_EQ(probe_.RequestSizes(before), std::vector<uint32_t>{22}) << "one growth";
    EXPECT_EQ(record.capacity, 22u);
    EXPECT_EQ(record.usedCount, 22u) << "bytes with the terminating zero";
    ASSERT_NE(record.text, nullptr);
    EXPECT_TRUE(host_.heap().Owns(record.text));
    EXPECT_EQ(host_.heap().LiveBlocks(host_.root()), 1u);
    EXPECT_EQ(TextOf(record), u"0123456789");
    FreeRootBlock(record.text);
    EXPECT_EQ(host_.heap().LiveBlocks(), live_);
}

// Three characters and the zero need 8 of the 64 bytes, so the block is used as it is: same
// address, same capacity, no allocation.
TEST_F(ReadStringObjectTest, LargeEnoughBlockIsKept) {
    PutWideText(key(), "text", u"abc");
    RegistryObject registry = Ready();
    void* block = RootBlock(64);
    TextRecord record = {block, UNTOUCHED, 64};
    const uint64_t before = host_.heap().Allocations();
    RecordRead read = ReadRecord(registry, "text", &record);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.size, 8u);
    EXPECT_EQ(host_.heap().Allocations(), before);
    EXPECT_EQ(record.text, block);
    EXPECT_EQ(record.capacity, 64u);
    EXPECT_EQ(record.usedCount, 8u);
    EXPECT_EQ(TextOf(record), u"abc");
    const auto* bytes = static_cast<const uint8_t*>(block);
    // The first 8 bytes are the text; from there on FILL must survive, which shows that the read
    // stays within the size it reports and does not clear the rest of the block.
    for (size_t i = 8; i < 64; ++i) {
        ASSERT_EQ(bytes[i], FILL) << "byte " << i;
    }
    FreeRootBlock(block);
}

// The zero character is counted even when there is nothing before it, so an empty text reads as 2
// bytes and stays distinct from the size 0 of a failed read.
TEST_F(ReadStringObjectTest, EmptyValueIsOneZeroCharacter) {
    PutWideText(key(), "empty", u"", false);
    RegistryObject registry = Ready();
    void* block = RootBlock(8);
    TextRecord record = {block, UNTOUCHED, 8};
    RecordRead read = ReadRecord(registry, "empty", &record);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.size, 2u);
    EXPECT_EQ(record.usedCount, 2u);
    EXPECT_EQ(TextOf(record), u"");
    FreeRootBlock(block);
}

TEST_F(ReadStringObjectTest, ValueOtherThanTextIsATypeMismatch) {
    PutDword(key(), "dword", 3);
    RegistryObject registry = Ready();
    void* block = RootBlock(8);
    TextRecord record = {block, UNTOUCHED, 8};
    // A mismatch leaves the record as it was, with its block, capacity and counter unchanged, so
    // the same record can serve the next read.
    RecordRead read = ReadRecord(registry, "dword", &record);
    EXPECT_EQ(read.status, ERR_TYPE_MISMATCH);
    EXPECT_EQ(read.size, 0u);
    EXPECT_EQ(read.type, value_type::StringObject);
    EXPECT_EQ(record.text, block);
    EXPECT_EQ(record.usedCount, UNTOUCHED);
    EXPECT_EQ(record.capacity, 8u);

    RecordRead missing = ReadRecord(registry, "missing", &record);
    EXPECT_EQ(missing.status, ERR_KEY_NOT_FOUND);
    EXPECT_EQ(missing.size, 0u);
    EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    FreeRootBlock(block);
}

// A read that fails after the size query leaves the record with no text in use; a block
// grown for it stays the record's.
TEST_F(ReadStringObjectTest, FailedReadIntoTheRecordLeavesNoTextInUse) {
    PutWideText(key(), "text", u"0123456789");
    RegistryObject registry = Ready();
    // The text needs 22 bytes, so 4 forces a growth before the failing call and 64 does not; both
    // paths must end with the same status and an empty record.
    for (uint32_t capacity : {4u, 64u}) {
        SCOPED_TRACE(testing::Message() << "a block of " << capacity << " bytes");
        TextRecord record = {RootBlock(capacity), UNTOUCHED, capacity};
        // Counting restarts in each pass. Call 1 is the size query and call 2 fetches the text, so
        // the failure comes when the block is already big enough.
        interposer_->ResetCounts();
        interposer_->FailCall("RegQueryValueExW", 2, ERROR_ACCESS_DENIED);
        RecordRead read = ReadRecord(registry, "text", &record);
        EXPECT_EQ(read.status, ERR_ACCESS_DENIED);
        EXPECT_EQ(read.size, 0u);
        EXPECT_EQ(read.type, value_type::StringObject);
        EXPECT_EQ(interposer_->Calls("RegQueryValueExW"), 2u);
        EXPECT_EQ(record.usedCount, 0u);
        EXPECT_EQ(record.capacity, capacity < 22 ? 22u : capacity);
        EXPECT_TRUE(host_.heap().Owns(record.text));
        EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
        FreeRootBlock(record.text);
    }
}

// The caller's block stays in the record when it cannot grow, so the caller can free it.
TEST_F(ReadStringObjectTest, FailedGrowthKeepsTheCallersBlock) {
    PutWideText(key(), "text", u"0123456789");
    RegistryObject registry = Ready();
    void* block = RootBlock(4);
    TextRecord record = {block, UNTOUCHED, 4};
    probe_.FailAllocationAfter(1);
    RecordRead read = ReadRecord(registry, "text", &record);
    EXPECT_EQ(read.status, ERR_NO_MEMORY);
    EXPECT_EQ(read.size, 0u);
    EXPECT_EQ(read.type, value_type::StringObject);
    EXPECT_EQ(record.text, block);
    EXPECT_EQ(record.capacity, 4u);
    EXPECT_EQ(record.usedCount, UNTOUCHED);
    FreeRootBlock(block);
}

TEST_F(ReadStringObjectTest, StringObjectReceivesTheText) {
    PutWideText(key(), "text", u"string object text");
    RegistryObject registry = Ready();
    Object string = host_.CreateString(u"old");
    TextRecord record = {string, UNTOUCHED, UNTOUCHED};
    const size_t checks = probe_.InterfaceChecks().size();
    RecordRead read = ReadRecord(registry, "text", &record);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.type, value_type::WideText);
    EXPECT_EQ(read.size, 38u) << "what the import reports";
    // The string is checked once, with the flag of a read.
    ExpectOneStringCheck(probe_, checks, registry.get(), string, 1);
    EXPECT_EQ(host_.StringText(string), u"string object text");
    EXPECT_EQ(record.text, string);
    EXPECT_EQ(record.usedCount, UNTOUCHED);
    EXPECT_EQ(record.capacity, UNTOUCHED);

    PutWideText(key(), "empty", u"", false);
    RecordRead empty = ReadRecord(registry, "empty", &record);
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.size, 2u);
    EXPECT_EQ(host_.StringText(string), u"");
    host_.CloseObject(string);
}

// 512 bytes of text (255 characters and the zero) go through the stack; 514 through one block
// of the string object's heap. The import itself takes one block for the new text.
TEST_F(ReadStringObjectTest, TextBeyond512BytesTakesOneBlockOfTheString) {
    RegistryObject registry = Ready();
    for (size_t characters : {255u, 256u}) {
        SCOPED_TRACE(testing::Message() << characters << " characters");
        const std::u16string text = Wide(Letters(characters));
        PutWideText(key(), "text", text);
        Object string = host_.CreateString(u"old");
        TextRecord record = {string, UNTOUCHED, UNTOUCHED};
        const uint64_t before = host_.heap().Allocations();
        RecordRead read = ReadRecord(registry, "text", &record);
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.size, 2 * (characters + 1));
        EXPECT_EQ(host_.heap().Allocations() - before, characters == 255 ? 1u : 2u);
        if (characters == 256) {
            EXPECT_EQ(probe_.RequestSizes(before).at(0), 514u) << "the text's size";
        }
        EXPECT_EQ(host_.heap().LiveBlocks(string), 1u) << "only its text";
        EXPECT_EQ(host_.StringText(string), text);
        host_.CloseObject(string);
    }
}

TEST_F(ReadStringObjectTest, FailedStringBlockOrImportIsReturned) {
    RegistryObject registry = Ready();
    struct FailCase {
        const char* what;
        size_t characters;
    };
    // 256 characters: the read's block fails; 10 characters: the import's block fails.
    for (FailCase c : {FailCase{"read block", 256}, FailCase{"import", 10}}) {
        SCOPED_TRACE(c.what);
        PutWideText(key(), "text", Wide(Letters(c.characters)));
        Object string = host_.CreateString(u"old");
        TextRecord record = {string, UNTOUCHED, UNTOUCHED};
        probe_.FailAllocationAfter(1);
        RecordRead read = ReadRecord(registry, "text", &record);
        EXPECT_EQ(read.status, ERR_NO_MEMORY);
        EXPECT_EQ(read.size, 0u);
        EXPECT_EQ(read.type, value_type::StringObject);
        EXPECT_EQ(host_.StringText(string), u"old");
        EXPECT_EQ(host_.heap().LiveBlocks(string), 1u);
        host_.CloseObject(string);
    }
}

TEST_F(ReadStringObjectTest, HostObjectThatIsNoStringIsRefused) {
    PutWideText(key(), "text", u"abc");
    RegistryObject registry = Ready();
    // A valid object of another kind, so the refusal comes from the check of its type and not from
    // a bad handle; its payload must come through unchanged.
    Object sample = Sample(Pattern(3));
    TextRecord record = {sample, UNTOUCHED, UNTOUCHED};
    RecordRead read = ReadRecord(registry, "text", &record);
    EXPECT_EQ(read.status, ERR_TYPE_MISMATCH) << "CheckInterface's answer";
    EXPECT_EQ(read.size, 0u);
    EXPECT_EQ(read.type, value_type::StringObject);
    EXPECT_EQ(PayloadOf(sample), Pattern(3));
    host_.CloseObject(sample);
}

}  // namespace
}  // namespace win32_reg::test
