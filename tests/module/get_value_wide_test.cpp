// GetValue with requested id 10 on the NT family: wide text read with the wide registry
// function under a wide form of the name (inline up to 49 characters, on the object's heap
// beyond), empty values, type mismatches, buffers too small, and the OS family asked once.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
#include "support/read_values.h"
#include "support/value_fixture.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;

using GetValueWideTest = StartedValueTest<>;

TEST_F(GetValueWideTest, ReadsTextWithTheWideFunction) {
    // The characters beyond ASCII are chosen for the reader: U+4E2D has no form in a western ANSI
    // code page, so a read that went through one could not give back these same bytes.
    const std::u16string text = u"wide text \u00e9\u4e2d";
    PutWideText(key(), "text", text);
    PutWideText(key(), "expand", u"%TEMP%\\dir", true, REG_EXPAND_SZ);
    RegistryObject registry = Ready();
    // Setup ends here, so the call counts below belong to the one read that follows.
    interposer_->ResetCounts();

    // The 64-byte buffer is larger than the text, which leaves a tail where UntouchedFrom can show
    // that nothing is written past the reported size.
    Read read = ReadInto(registry, "text", value_type::WideText, 64);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.size, WideBytes(text).size());
    EXPECT_EQ(read.type, value_type::WideText);
    EXPECT_EQ(read.Head(read.size), WideBytes(text));
    EXPECT_TRUE(read.UntouchedFrom(read.size));
    EXPECT_EQ(interposer_->Calls("RegQueryValueExW"), 1u);
    EXPECT_EQ(interposer_->Calls("RegQueryValueExA"), 0u);
    // Stops the test on an empty log, since back() on an empty container is undefined.
    ASSERT_FALSE(interposer_->Log().empty());
    // The last logged call must carry the requested name, which shows that the conversion to its
    // wide form kept it intact.
    EXPECT_EQ(interposer_->Log().back().name, "text");

    Read expand = ReadInto(registry, "expand", value_type::WideText, 64);
    EXPECT_EQ(expand.status, 0);
    EXPECT_EQ(expand.type, value_type::WideText);
    // A REG_EXPAND_SZ value is reported as plain wide text and %TEMP% stays as it is; expanding it
    // is left to the caller.
    EXPECT_EQ(expand.Head(expand.size), WideBytes(u"%TEMP%\\dir")) << "returned as stored";
    EXPECT_EQ(LastWinError(registry), 0u);
}

TEST_F(GetValueWideTest, EmptyValueIsOneZeroCharacter) {
    // The last argument leaves out the terminator, so no data at all is stored; the assertion
    // below confirms this before anything is read through the module.
    PutWideText(key(), "empty", u"", false);
    ASSERT_EQ(ReadStored(key(), "empty", QueryWith::Ansi), (StoredValue{REG_SZ, {}}))
        << "stored with size 0";
    RegistryObject registry = Ready();

    Read read = ReadInto(registry, "empty", value_type::WideText, 8);
    EXPECT_EQ(read.status, 0);
    // Nothing is stored, yet the caller gets a terminated string: one zero character of two bytes.
    // The size query further down must promise the same 2.
    EXPECT_EQ(read.size, 2u);
    EXPECT_EQ(read.type, value_type::WideText);
    EXPECT_EQ(read.Head(2), Bytes(2, 0));
    EXPECT_TRUE(read.UntouchedFrom(2));

    SizeQuery query = QuerySize(registry, "empty", value_type::WideText);
    EXPECT_EQ(query.status, 0);
    EXPECT_EQ(query.size, 2u);
    EXPECT_EQ(query.type, value_type::WideText);

    // One byte has no room for the zero character.
    Read tiny = ReadInto(registry, "empty", value_type::WideText, 1);
    // A failed read still reports the size needed, so a caller can retry with 2 bytes.
    EXPECT_EQ(tiny.status, ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(tiny.size, 2u);
    EXPECT_TRUE(tiny.UntouchedFrom(0));
}

TEST_F(GetValueWideTest, SizeQueryGivesTheBytesWithTheTerminator) {
    PutWideText(key(), "text", u"0123456789");
    RegistryObject registry = Ready();
    SizeQuery query = QuerySize(registry, "text", value_type::WideText);
    EXPECT_EQ(query.status, 0);
    // Ten characters and the terminator at two bytes each: (10 + 1) * 2 = 22.
    EXPECT_EQ(query.size, 22u);
    EXPECT_EQ(query.type, value_type::WideText);
}

TEST_F(GetValueWideTest, ValueOtherThanTextIsATypeMismatch) {
    PutDword(key(), "dword", 5);
    PutBytes(key(), "binary", Pattern(4));
    RegistryObject registry = Ready();
    for (const char* name : {"dword", "binary"}) {
        SCOPED_TRACE(name);
        Read read = ReadInto(registry, name, value_type::WideText, 16);
        // The requested type is not replaced by the stored one on a mismatch, and the size is 0
        // rather than the stored size. The last error stays 0, because the value itself could be
        // read and just its type did not fit.
        EXPECT_EQ(read.status, ERR_TYPE_MISMATCH);
        EXPECT_EQ(read.size, 0u);
        EXPECT_EQ(read.type, value_type::WideText);
        EXPECT_EQ(LastWinError(registry), 0u);
    }
}

TEST_F(GetValueWideTest, BufferTooSmallReportsTheBytesTheTextNeeds) {
    PutWideText(key(), "text", u"0123456789");
    RegistryObject registry = Ready();
    // Eight bytes hold four of the eleven characters. The reported 22 is the full need, not the
    // part that fits.
    Read read = ReadInto(registry, "text", value_type::WideText, 8);
    EXPECT_EQ(read.status, ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(read.size, 22u);
    EXPECT_EQ(read.type, value_type::WideText);
    // Just the bytes past the 8 offered are checked; what the buffer itself holds after this
    // failure is not part of the contract.
    EXPECT_TRUE(read.UntouchedFrom(8));
    EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_MORE_DATA));
}

TEST_F(GetValueWideTest, MissingValueAndNullName) {
    RegistryObject registry = Ready();
    Read missing = ReadInto(registry, "missing", value_type::WideText, 16);
    EXPECT_EQ(missing.status, ERR_KEY_NOT_FOUND);
    EXPECT_EQ(missing.size, 0u);
    EXPECT_EQ(missing.type, value_type::WideText);
    EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));

    // The default value is read as wide text by its empty name only.
    PutWideText(key(), "", u"default");
    // The missing value above was looked up in the registry, so the counts are cleared before
    // checking that a null name causes no query.
    interposer_->ResetCounts();
    Read null = ReadInto(registry, nullptr, value_type::WideText, 32);
    EXPECT_EQ(null.status, ERR_BAD_PARAMETER);
    EXPECT_EQ(null.size, 0u);
    EXPECT_EQ(null.type, value_type::WideText);
    EXPECT_TRUE(null.UntouchedFrom(0));
    EXPECT_EQ(ValueQueries(*interposer_), 0u);
    // The failed lookup above left ERROR_FILE_NOT_FOUND on this same object, so 0 here shows that
    // the refused call resets the last error.
    EXPECT_EQ(LastWinError(registry), 0u);

    Read empty = ReadInto(registry, "", value_type::WideText, 32);
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.Head(empty.size), WideBytes(u"default"));
}

// Names of up to 49 characters are converted on the stack; longer ones need one block of the
// object's heap, given back before the call returns.
TEST_F(GetValueWideTest, LongNamesTakeOneHeapBlock) {
    RegistryObject registry = Ready();
    struct NameCase {
        size_t length;
        uint64_t allocations;
    };
    for (NameCase c :
         {NameCase{48, 0}, NameCase{49, 0}, NameCase{50, 1}, NameCase{51, 1}, NameCase{300, 1}}) {
        SCOPED_TRACE(testing::Message() << c.length << " characters");
        const std::string name = Letters(c.length);
        PutWideText(key(), name, Wide(name));
        const uint64_t before = host_.heap().Allocations();
        Read read = ReadInto(registry, name.c_str(), value_type::WideText, 1024);
        EXPECT_EQ(host_.heap().Allocations() - before, c.allocations);
        if (c.allocations != 0) {
            EXPECT_EQ(probe_.RequestSizes(before),
                      std::vector<uint32_t>{static_cast<uint32_t>(2 * (c.length + 1))})
                << "two bytes for each character and the terminator";
        }
        EXPECT_EQ(host_.heap().LiveBlocks(), live_);
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.Head(read.size), WideBytes(Wide(name)));
    }
}

TEST_F(GetValueWideTest, FailedNameBlockIsReturnedWithoutAsking) {
    const std::string name = Letters(60);
    PutWideText(key(), name, u"text");
    RegistryObject registry = Ready();
    interposer_->ResetCounts();
    probe_.FailAllocationAfter(1);
    Read read = ReadInto(registry, name.c_str(), value_type::WideText, 64);
    EXPECT_EQ(read.status, ERR_NO_MEMORY);
    EXPECT_EQ(read.size, 0u);
    EXPECT_EQ(read.type, value_type::WideText);
    EXPECT_TRUE(read.UntouchedFrom(0));
    EXPECT_EQ(ValueQueries(*interposer_), 0u);
}

TEST_F(GetValueWideTest, OsFamilyIsAskedOncePerModuleLife) {
    PutWideText(key(), "text", u"abc");
    RegistryObject registry = Ready();
    // Two reads are needed here: asking on each read would bring the count below to at least 2.
    EXPECT_EQ(ReadInto(registry, "text", value_type::WideText, 16).status, 0);
    EXPECT_EQ(ReadInto(registry, "text", value_type::WideText, 16).status, 0);
    // Counted from before the host's load call.
    EXPECT_EQ(interposer_->Calls("GetVersion"), 1u);
}

}  // namespace
}  // namespace win32_reg::test
