// GetValueByIndex: GetValue on the name of the value at an index, with the enumerator's
// answers for indexes past the end and names too long for its 261-byte buffer.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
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

using GetValueByIndexTest = StartedValueTest<>;

// The expected name for each index comes from ValueNames, not from the order of the writes, so the
// test does not depend on the order in which the registry enumerates the values.
TEST_F(GetValueByIndexTest, ReadsTheValueAtEachIndex) {
    PutDword(key(), "first", 11);
    PutAnsiText(key(), "second", "two");
    PutBytes(key(), "third", Pattern(3));
    RegistryObject registry = Ready();
    const std::vector<std::string> names = ValueNames(key());
    ASSERT_EQ(names.size(), 3u);
    for (uint32_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::optional<StoredValue> direct = ReadStored(key(), names[i], QueryWith::Ansi);
        ASSERT_TRUE(direct.has_value());
        Read read = ReadByIndex(registry, i, value_type::Bytes, 64);
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.size, direct->bytes.size());
        EXPECT_EQ(read.Head(read.size), direct->bytes);
        EXPECT_TRUE(read.UntouchedFrom(read.size));
        // Bytes is requested at every index, yet the stored type decides what is reported: "first"
        // gives U32, "second" gives AnsiText, and "third", which is neither, stays at Bytes.
        const uint32_t expected = direct->type == REG_DWORD ? value_type::U32
                                  : direct->type == REG_SZ  ? value_type::AnsiText
                                                            : value_type::Bytes;
        EXPECT_EQ(read.type, expected);
    }

    // Any read path: the text as wide text.
    const uint32_t second =
        static_cast<uint32_t>(std::find(names.begin(), names.end(), "second") - names.begin());
    Read wide = ReadByIndex(registry, second, value_type::WideText, 64);
    EXPECT_EQ(wide.status, 0);
    EXPECT_EQ(wide.type, value_type::WideText);
    // The three letters and the closing zero make four characters, so eight bytes are compared.
    // The head is cut at the size the call reported, so a wrong size fails here too.
    EXPECT_EQ(wide.Head(wide.size), WideBytes(u"two"));
    EXPECT_EQ(LastWinError(registry), 0u);
}

// Three values occupy indexes 0 to 2, which makes 3 the first index past the end. Whichever status
// comes back, the size is 0, the requested id stays in place and the buffer is not written.
TEST_F(GetValueByIndexTest, IndexPastTheEndGivesTheEnumeratorsStatus) {
    for (int i = 0; i < 3; ++i) {
        PutDword(key(), "value" + std::to_string(i), 1);
    }
    RegistryObject registry = Ready();
    struct IndexCase {
        uint32_t index;
        tessel::Status status;
    };
    // Up to index 10 the walk runs into the end; above it the count is checked first.
    for (IndexCase c : {IndexCase{3, ERR_KEY_NOT_FOUND}, IndexCase{10, ERR_KEY_NOT_FOUND},
                        IndexCase{11, ERR_INDEX_OUT_OF_RANGE}}) {
        SCOPED_TRACE(testing::Message() << "index " << c.index);
        Read read = ReadByIndex(registry, c.index, value_type::U32, 16);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.size, 0u);
        EXPECT_EQ(read.type, value_type::U32);
        EXPECT_TRUE(read.UntouchedFrom(0));
    }
}

TEST_F(GetValueByIndexTest, NamesUpTo260CharactersAreRead) {
    // With its closing zero a name of 260 characters takes exactly 261 bytes, the longest that the
    // name buffer can hold.
    const std::string name260 = Letters(260);
    PutDword(key(), name260, 260);
    RegistryObject registry = Ready();
    Read read = ReadByIndex(registry, 0, value_type::U32, 4);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.size, 4u);
    EXPECT_EQ(read.type, value_type::U32);

    // The short-named value has to go first: index 0 must mean the 300-character name, and with
    // both values present it could mean either.
    ASSERT_EQ(RegDeleteValueA(key(), name260.c_str()), ERROR_SUCCESS);
    PutDword(key(), Letters(300), 300);
    Read tooLong = ReadByIndex(registry, 0, value_type::U32, 4);
    // Here the status is about the name, not the data: four bytes are enough for a REG_DWORD. The
    // size is therefore 0 and not a needed size, and a caller cannot retry with a larger buffer on
    // the strength of it.
    EXPECT_EQ(tooLong.status, ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(tooLong.size, 0u);
    EXPECT_EQ(tooLong.type, value_type::U32);
    EXPECT_TRUE(tooLong.UntouchedFrom(0));
}

// The default value enumerates with the empty name, so GetValue's name rule applies to it.
TEST_F(GetValueByIndexTest, DefaultValueFollowsTheNameRule) {
    PutAnsiText(key(), "", "default");
    RegistryObject registry = Ready();
    Read text = ReadByIndex(registry, 0, value_type::AnsiText, 16);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.size, 8u);

    Read raw = ReadByIndex(registry, 0, value_type::Bytes, 16);
    EXPECT_EQ(raw.status, ERR_BAD_PARAMETER);
    EXPECT_EQ(raw.size, 0u);
    EXPECT_EQ(raw.type, value_type::Bytes);

    // The setting belongs to the object and takes effect on the next call. The same read that was
    // just refused now succeeds, and reports AnsiText because the stored value is text.
    ASSERT_EQ(registry.SetEmptyNameAnyType(true), 0);
    Read allowed = ReadByIndex(registry, 0, value_type::Bytes, 16);
    EXPECT_EQ(allowed.status, 0);
    EXPECT_EQ(allowed.size, 8u);
    EXPECT_EQ(allowed.type, value_type::AnsiText);
}

TEST_F(GetValueByIndexTest, ReadsBelowAnOpenedKey) {
    CreateSubKey(key(), "sub");
    HKEY sub = nullptr;
    ASSERT_EQ(RegOpenKeyExA(key(), "sub", 0, KEY_ALL_ACCESS, &sub), ERROR_SUCCESS);
    PutDword(sub, "inner", 5);
    RegCloseKey(sub);
    RegistryObject registry = Ready();
    HKEY opened = nullptr;
    ASSERT_EQ(registry.OpenKey(&opened, nullptr, "sub", 0), 0);
    // The only value this test writes lies under "sub", so index 0 finds it only if both the
    // enumeration and the read that follows use the opened key instead of the root.
    Read read = ReadByIndex(registry, 0, value_type::U32, 4, 16, opened);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.size, 4u);
    EXPECT_EQ(read.type, value_type::U32);
    EXPECT_EQ(registry.CloseKey(opened), 0);
}

}  // namespace
}  // namespace win32_reg::test
