// SetValue's type ids: the size each one needs, the registry type and bytes it stores, the
// ids it refuses, null data, read-only objects and failed registry calls.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/reg_tool.h"
#include "support/value_fixture.h"

namespace win32_reg::test {
namespace {

using tessel::Status;

// Drives SetValue with tables of type id, size and data and compares four results: the returned
// status, the value read back from the scratch key, the last error, and how often the ANSI and
// wide registry setters ran. Each case writes under a fresh name where a leftover value could hide
// a refusal, and call counts are reset before the call under test because they add up. Later tests
// cover text lengths, null data, names, sub-keys, forced registry failures and the order of checks
// on read-only objects. The 0xEE filler makes bytes read beyond a case's own data show up in what
// is stored.
constexpr uint8_t FILL = 0xEE;

// The caller's data: the case's leading bytes, then FILL.
struct Data {
    // The leading bytes must fit in 40; the longest used here are 27, from the 24-byte raw rows
    // plus 3. The copy is taken last so that it holds the leading bytes as well as the filler.
    explicit Data(const std::vector<uint8_t>& leading) {
        std::memset(bytes, FILL, sizeof(bytes));
        std::memcpy(bytes, leading.data(), leading.size());
        std::memcpy(copy, bytes, sizeof(bytes));
    }
    // Compares all 40 bytes, not just the size passed, so a write behind the caller's data is
    // noticed too.
    bool Unchanged() const { return std::memcmp(bytes, copy, sizeof(bytes)) == 0; }
    uint8_t bytes[40];
    uint8_t copy[40];
};

// An empty stored also means that no registry setter may be called; the test derives its expected
// call count from it.
struct TypeCase {
    uint32_t type;
    std::vector<uint8_t> leading;
    uint32_t size;
    Status status;
    std::optional<StoredValue> stored;  // nullopt: nothing written
};

// Each accepted row at its minimum size and one byte short.
std::vector<TypeCase> TableCases() {
    std::vector<TypeCase> cases;
    // Adds three cases per id. With minimum 4 the sizes are 3 (refused), 4 and 12; the last
    // expects the same DWORD, so the extra filler bytes must be ignored. The minimum has to be at
    // least 1, since minimum - 1 is unsigned and would wrap.
    auto row = [&cases](std::vector<uint32_t> ids, std::vector<uint8_t> leading, uint32_t minimum,
                        uint32_t dword) {
        for (uint32_t id : ids) {
            cases.push_back({id, leading, minimum - 1, ERR_BAD_PARAMETER, std::nullopt});
            cases.push_back({id, leading, minimum, 0, DwordValue(dword)});
            cases.push_back({id, leading, minimum + 8, 0, DwordValue(dword)});
        }
    };
    // A single 0xFF is widened with zeros and stays 255; the refused size here is 0.
    row({2}, {0xFF}, 1, 0xFF);
    // The bytes 00 80 are little-endian 0x8000 and are zero-extended, so the top half of the DWORD
    // stays clear.
    row({3, 8}, {0x00, 0x80}, 2, 0x8000);
    // The same 0xFF byte as for id 2, but sign-extended: -1 becomes 0xFFFFFFFF.
    row({7, 15}, {0xFF}, 1, 0xFFFFFFFF);
    // Sign extension from 16 bits: 0x8000 is -32768, stored as 0xFFFF8000.
    row({17}, {0x00, 0x80}, 2, 0xFFFF8000);
    row({4, 11, 13, 14, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 53, 54, 61, 62, 63},
        {0x78, 0x56, 0x34, 0x12}, 4, 0x12345678);
    // Eight bytes are required, yet only the first four are stored: the 1 in the upper half is
    // dropped and the DWORD is 2.
    row({12, 29, 31, 49, 50}, {2, 0, 0, 0, 1, 0, 0, 0}, 8, 2);
    // Raw rows: every byte of the caller's size.
    for (uint32_t id : {5u, 19u, 30u, 32u, 60u, 51u, 52u}) {
        const uint32_t minimum = id == 51 || id == 52 ? 24 : 8;
        std::vector<uint8_t> leading;
        // Bytes count up from 1, all different, so a shifted or shortened copy cannot match. Three
        // more than the minimum are prepared for the larger case.
        for (uint32_t i = 0; i < minimum + 3; ++i) {
            leading.push_back(static_cast<uint8_t>(i + 1));
        }
        cases.push_back({id, leading, minimum - 1, ERR_BAD_PARAMETER, std::nullopt});
        // The buffer holds three more counted bytes after the minimum; they must not be stored.
        cases.push_back(
            {id, leading, minimum, 0, BinaryValue({leading.begin(), leading.begin() + minimum})});
        // Unlike the DWORD rows, extra size is kept: 11 or 27 bytes go in and the same number
        // comes out.
        cases.push_back({id, leading, minimum + 3, 0, BinaryValue(leading)});
    }
    // This id has no minimum: size 0 is accepted and stores an empty binary value although the
    // pointer leads to three bytes.
    cases.push_back({48, {9, 8, 7}, 0, 0, BinaryValue({})});
    cases.push_back({48, {9, 8, 7}, 3, 0, BinaryValue({9, 8, 7})});
    // The boolean row: a byte as 0 or 1, a word as it is, no other size.
    cases.push_back({6, {7}, 1, 0, DwordValue(1)});
    // Only the first byte counts at size 1; the 5 behind it must not turn the result into 1.
    cases.push_back({6, {0, 5}, 1, 0, DwordValue(0)});
    cases.push_back({6, {7, 0, 0, 0}, 4, 0, DwordValue(7)});
    // The low byte is 0 but the word is 0x100, so a test of the first byte alone would store the
    // wrong value.
    cases.push_back({6, {0, 1, 0, 0}, 4, 0, DwordValue(0x100)});
    // Larger sizes are refused as well, where the DWORD rows above accept them.
    for (uint32_t size : {0u, 2u, 3u, 5u, 8u}) {
        cases.push_back({6, {7, 0, 0, 0, 0, 0, 0, 0}, size, ERR_BAD_PARAMETER, std::nullopt});
    }
    // Refused ids.
    cases.push_back({55, {1, 2, 3, 4}, 4, ERR_NOT_IMPLEMENTED, std::nullopt});
    // Data and size would suit a four-byte type, which leaves the id as the only reason to refuse.
    for (uint32_t id : {0u, 1u, 16u, 33u, 40u, 47u, 59u, 64u, 1000u, 0xFFFFFFFFu}) {
        cases.push_back({id, {1, 2, 3, 4}, 4, ERR_BAD_PARAMETER, std::nullopt});
    }
    return cases;
}

using SetValueTypesTest = WritingValueTest<>;

TEST_F(SetValueTypesTest, EveryTypeIdStoresItsRegistryTypeOrIsRefused) {
    int index = 0;
    for (const TypeCase& c : TableCases()) {
        // A new name per case keeps an earlier success from being read back in a case that should
        // write nothing.
        const std::string name = "v" + std::to_string(index++);
        SCOPED_TRACE("type " + std::to_string(c.type) + " size " + std::to_string(c.size));
        interposer_->ResetCounts();
        Data data(c.leading);
        EXPECT_EQ(registry_.SetValue(nullptr, name.c_str(), c.type, data.bytes, c.size), c.status);
        EXPECT_EQ(Stored(name), c.stored) << Describe(Stored(name));
        EXPECT_TRUE(data.Unchanged());
        // Refusals are decided without a failing registry call, so the last error is 0 for them as
        // well as for successes.
        EXPECT_EQ(LastError(), 0u);
        EXPECT_EQ(interposer_->Calls("RegSetValueExA"), c.stored ? 1u : 0u);
        EXPECT_EQ(interposer_->Calls("RegSetValueExW"), 0u);
    }
}

TEST_F(SetValueTypesTest, AnsiTextStoresTheCallersSizeOrItsLengthWithoutTheTerminator) {
    SetValueRecorder recorder(module_);
    // Eight bytes with a zero in the middle, so that the measured length (3) and the full size (8)
    // give different results.
    const char text[8] = "abc\0xyz";
    struct Case {
        const char* name;
        uint32_t size;
        std::vector<uint8_t> handed;
        StoredValue stored;
    };
    // Size 0 means the length is measured. With size 2 the byte after the count is 'c', not zero,
    // and the stored text stays unterminated. The explicit length 7 keeps the text behind the
    // inner zero in the expected value.
    const Case cases[] = {
        // The registry adds the terminator that a count of 3 leaves out.
        {"size0", 0, {'a', 'b', 'c'}, WideValue(u"abc")},
        {"size4", 4, {'a', 'b', 'c', 0}, WideValue(u"abc")},
        {"size2", 2, {'a', 'b'}, WideValue(u"ab", false)},
        {"size8",
         8,
         {'a', 'b', 'c', 0, 'x', 'y', 'z', 0},
         WideValue(std::u16string_view(u"abc\0xyz", 7))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's record, so the single call looked at below belongs to this
        // case.
        recorder.clear();
        EXPECT_EQ(registry_.SetValue(nullptr, c.name, value_type::AnsiText, text, c.size), 0);
        ASSERT_EQ(recorder.calls().size(), 1u);
        EXPECT_FALSE(recorder.calls()[0].wide);
        EXPECT_EQ(recorder.calls()[0].type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(recorder.calls()[0].data, c.handed);
        EXPECT_EQ(Stored(c.name), c.stored) << Describe(Stored(c.name));
    }
    EXPECT_EQ(std::memcmp(text, "abc\0xyz", 8), 0);
}

TEST_F(SetValueTypesTest, WideTextOfSizeZeroIsHandedWithoutItsTerminator) {
    SetValueRecorder recorder(module_);
    const wchar_t text[] = L"abc";
    EXPECT_EQ(registry_.SetValue(nullptr, "wide", value_type::WideText, text, 0), 0);
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_TRUE(recorder.calls()[0].wide);
    // Three UTF-16 units, six bytes, with no terminator counted.
    EXPECT_EQ(recorder.calls()[0].data, WideValue(u"abc", false).bytes);
    // The registry adds the terminator itself.
    EXPECT_EQ(Stored("wide"), WideValue(u"abc")) << Describe(Stored("wide"));
}

TEST_F(SetValueTypesTest, NullDataIsRefusedWhereTheSizePromisesBytes) {
    struct Case {
        uint32_t type;
        uint32_t size;
        Status status;
        std::optional<StoredValue> stored;
    };
    // Size 0 with null is accepted for the text and raw ids listed, but type 9 stores no bytes at
    // all while type 10 stores an empty string. Type 10 also accepts null with size 6, where type
    // 9 refuses size 1.
    const Case cases[] = {
        {2, 1, ERR_BAD_PARAMETER, std::nullopt},
        {3, 2, ERR_BAD_PARAMETER, std::nullopt},
        {7, 1, ERR_BAD_PARAMETER, std::nullopt},
        {17, 2, ERR_BAD_PARAMETER, std::nullopt},
        {4, 4, ERR_BAD_PARAMETER, std::nullopt},
        {12, 8, ERR_BAD_PARAMETER, std::nullopt},
        {6, 1, ERR_BAD_PARAMETER, std::nullopt},
        {6, 4, ERR_BAD_PARAMETER, std::nullopt},
        {5, 8, ERR_BAD_PARAMETER, std::nullopt},
        {51, 24, ERR_BAD_PARAMETER, std::nullopt},
        {48, 1, ERR_BAD_PARAMETER, std::nullopt},
        {9, 1, ERR_BAD_PARAMETER, std::nullopt},
        // The size test still comes first.
        {4, 3, ERR_BAD_PARAMETER, std::nullopt},
        {48, 0, 0, BinaryValue({})},
        {9, 0, 0, StoredValue{REG_SZ, {}}},
        {10, 0, 0, WideValue(u"")},
        {10, 6, 0, WideValue(u"")},
        {56, 0, 0, WideValue(u"")},
        {57, 0, 0, BinaryValue({})},
        {58, 0, 0, BinaryValue({})},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string name = "n" + std::to_string(index++);
        SCOPED_TRACE("type " + std::to_string(c.type) + " size " + std::to_string(c.size));
        interposer_->ResetCounts();
        EXPECT_EQ(registry_.SetValue(nullptr, name.c_str(), c.type, nullptr, c.size), c.status);
        EXPECT_EQ(Stored(name), c.stored) << Describe(Stored(name));
        EXPECT_EQ(LastError(), 0u);
        // The accepted null text of type 10 is expected through the ANSI setter too.
        EXPECT_EQ(interposer_->Calls("RegSetValueExA"), c.stored ? 1u : 0u);
    }
}

TEST_F(SetValueTypesTest, NullAndEmptyNamesWriteTheDefaultValue) {
    const uint32_t first = 1;
    const uint32_t second = 2;
    EXPECT_EQ(registry_.SetValue(nullptr, nullptr, value_type::U32, &first, 4), 0);
    EXPECT_EQ(Stored(""), DwordValue(1));
    EXPECT_EQ(registry_.SetValue(nullptr, "", value_type::U32, &second, 4), 0);
    EXPECT_EQ(Stored(""), DwordValue(2));
    // The second write replaced the first: null and empty names reach one and the same value.
    EXPECT_EQ(ValueCount(scratch_.key()), 1u);
}

TEST_F(SetValueTypesTest, WritesBelowAnOpenSubKey) {
    HKEY sub = nullptr;
    // The key does not exist yet, so success is reported as the created warning rather than 0.
    ASSERT_EQ(registry_.OpenKey(&sub, nullptr, "sub", 1), WARN_KEY_CREATED);
    const uint32_t value = 0x51;
    EXPECT_EQ(registry_.SetValue(sub, "inner", value_type::U32, &value, 4), 0);
    EXPECT_EQ(registry_.CloseKey(sub), 0);
    HKEY check = nullptr;
    // Reads back through a handle of the test's own, independent of the one the module opened and
    // closed.
    ASSERT_EQ(RegOpenKeyExA(scratch_.key(), "sub", 0, KEY_READ, &check), ERROR_SUCCESS);
    EXPECT_EQ(ReadStored(check, "inner"), DwordValue(0x51));
    RegCloseKey(check);
    EXPECT_EQ(Stored("inner"), std::nullopt);
}

TEST_F(SetValueTypesTest, RegToolSeesTheStoredTypes) {
    const uint32_t dword = 0x12345678;
    const uint8_t bytes[] = {0xDE, 0xAD, 0x01};
    EXPECT_EQ(registry_.SetValue(nullptr, "number", value_type::U32, &dword, 4), 0);
    // One byte, sign-extended, which reg prints below as 0xffffffff.
    EXPECT_EQ(registry_.SetValue(nullptr, "signed", 7, "\xFF", 1), 0);
    EXPECT_EQ(registry_.SetValue(nullptr, "block", value_type::Bytes, bytes, 3), 0);
    EXPECT_EQ(registry_.SetValue(nullptr, "ansi", value_type::AnsiText, "narrow", 0), 0);
    EXPECT_EQ(registry_.SetValue(nullptr, "wide", value_type::WideText, L"broad", 0), 0);
    const RegToolResult query = RunRegTool("query \"HKCU\\" + scratch_.path() + "\"");
    ASSERT_EQ(query.exitCode, 0) << query.output;
    for (const char* line :
         {"number    REG_DWORD    0x12345678", "signed    REG_DWORD    0xffffffff",
          "block    REG_BINARY    DEAD01", "ansi    REG_SZ    narrow", "wide    REG_SZ    broad"}) {
        EXPECT_NE(query.output.find(line), std::string::npos) << line << "\n" << query.output;
    }
}

TEST_F(SetValueTypesTest, AFailedRegistryCallLeavesItsCodeAndItsStatus) {
    const uint32_t dword = 5;
    struct Case {
        const char* function;
        LONG error;
        Status status;
        uint32_t type;
        const void* data;
        uint32_t size;
    };
    // Empty wide text goes through the ANSI setter, unlike "w". Out of memory has no status of its
    // own here and is reported as ERR_UNEXPECTED.
    const Case cases[] = {
        {"RegSetValueExA", ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED, value_type::U32, &dword, 4},
        {"RegSetValueExA", ERROR_INVALID_PARAMETER, ERR_BAD_PARAMETER, value_type::AnsiText, "t",
         0},
        {"RegSetValueExA", ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED, value_type::Bytes, "b", 1},
        {"RegSetValueExW", ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED, value_type::WideText, L"w", 0},
        {"RegSetValueExA", ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED, value_type::WideText, L"", 0},
        {"RegSetValueExA", ERROR_OUTOFMEMORY, ERR_UNEXPECTED, value_type::U32, &dword, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.error));
        interposer_->FailCall(c.function, 1, c.error);
        EXPECT_EQ(registry_.SetValue(nullptr, "failed", c.type, c.data, c.size), c.status);
        EXPECT_EQ(LastError(), static_cast<uint32_t>(c.error));
        EXPECT_EQ(Stored("failed"), std::nullopt);
        // The next method starts from 0 again.
        EXPECT_EQ(registry_.SetValue(nullptr, "failed", 1000, c.data, c.size), ERR_BAD_PARAMETER);
        // Id 1000 is refused without a registry call, so a code left from the failure above would
        // still be visible here.
        EXPECT_EQ(LastError(), 0u);
    }
}

TEST_F(SetValueTypesTest, ARefusedHiveKeyIsNotFoundOnAWritableObject) {
    const uint32_t dword = 5;
    for (uint64_t hive : {0x80000000ull, 0x80000001ull, 0x80000006ull}) {
        SCOPED_TRACE(hive);
        interposer_->ResetCounts();
        EXPECT_EQ(registry_.SetValue(KeyValue(hive), "v", value_type::U32, &dword, 4),
                  ERR_KEY_NOT_FOUND);
        EXPECT_EQ(registry_.SetValueByIndex(KeyValue(hive), 0, value_type::U32, &dword, 4, 1),
                  ERR_KEY_NOT_FOUND);
        EXPECT_EQ(LastError(), 0u);
        // No count query means that SetValueByIndex refused the key before looking up the index.
        EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyA"), 0u);
        EXPECT_EQ(interposer_->Calls("RegSetValueExA"), 0u);
    }
    EXPECT_EQ(ValueCount(scratch_.key()), 0u);
}

using SetValueReadOnlyTest = StartedValueTest<>;

TEST_F(SetValueReadOnlyTest, ReadOnlyObjectsRefuseAfterOrBeforeTheKeyRule) {
    // The value has to be stored before the object is used, since the read-only object cannot
    // write it.
    StoreBefore("kept");
    tessel::RegistryObject readOnly = Ready();
    interposer_->ResetCounts();
    const uint32_t dword = 5;
    const HKEY hive = KeyValue(0x80000001);

    EXPECT_EQ(readOnly.SetValue(nullptr, "kept", value_type::U32, &dword, 4), ERR_READ_ONLY);
    EXPECT_EQ(readOnly.LastWinError().value, 0u);
    // The key rule comes first in SetValue, the read-only rule first in SetValueByIndex.
    EXPECT_EQ(readOnly.SetValue(hive, "kept", value_type::U32, &dword, 4), ERR_KEY_NOT_FOUND);
    EXPECT_EQ(readOnly.SetValueByIndex(hive, 0, value_type::U32, &dword, 4, 1), ERR_READ_ONLY);
    EXPECT_EQ(readOnly.SetValueByIndex(nullptr, 0, value_type::U32, &dword, 4, 0), ERR_READ_ONLY);
    // Index 5 is out of range with one value present, yet the read-only status still wins.
    EXPECT_EQ(readOnly.SetValueByIndex(nullptr, 5, value_type::U32, &dword, 4, 1), ERR_READ_ONLY);
    // Even an id it would refuse.
    EXPECT_EQ(readOnly.SetValue(nullptr, "kept", 1000, &dword, 4), ERR_READ_ONLY);
    EXPECT_EQ(readOnly.LastWinError().value, 0u);

    EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyA"), 0u);
    EXPECT_EQ(interposer_->Calls("RegSetValueExA"), 0u);
    EXPECT_EQ(Stored("kept"), Before());
    EXPECT_EQ(ValueCount(scratch_.key()), 1u);
}

}  // namespace
}  // namespace win32_reg::test
