// What a client compares failures and values with: the API's status names and type ids, a
// missing value told from a missing key, and options whose read-only flag is left unset.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/client_fixture.h"
#include "support/read_values.h"
#include "support/registry_tree.h"
#include "support/wide_names.h"

namespace win32_reg::test {
namespace {

namespace reg = tessel::reg;
using reg::Error;
using reg::Key;
using reg::Options;
using reg::Registry;

using CodesTest = ClientTest;

// The statuses and ids the API names are what the module gives.
TEST_F(CodesTest, StatusesAndTypeIdsAreTheModulesOwn) {
    PutDword(scratch_.key(), COUNTER, 7);
    PutAnsiText(scratch_.key(), "Text", "t");
    Registry registry = OpenScratch({.readOnly = true});
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();

    auto number = root.Read(COUNTER, reg::value_type::Default);
    ASSERT_TRUE(Succeeded(number));
    EXPECT_EQ(number->typeId, reg::value_type::U32);
    auto wide = root.Read("Text", reg::value_type::WideText);
    ASSERT_TRUE(Succeeded(wide));
    EXPECT_EQ(wide->typeId, reg::value_type::WideText);

    struct Case {
        const char* what;
        tessel::Status status;
        const char* name;
        std::function<Error()> call;
    };
    const Case cases[] = {
        {"missing", reg::ERR_KEY_NOT_FOUND, "ERR_KEY_NOT_FOUND",
         [&] { return root.ReadU32("Missing").error(); }},
        {"mismatch", reg::ERR_TYPE_MISMATCH, "ERR_TYPE_MISMATCH",
         [&] { return root.ReadBytes(COUNTER).error(); }},
        {"read-only", reg::ERR_READ_ONLY, "ERR_READ_ONLY",
         [&] { return root.WriteU32(COUNTER, 1).error(); }},
        {"zero in name", reg::ERR_BAD_PARAMETER, "ERR_BAD_PARAMETER",
         [&] { return root.ReadU32(std::string("a\0b", 3)).error(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Error error = c.call();
        EXPECT_EQ(error.status, c.status);
        EXPECT_TRUE(reg::Failed(error.status));
        EXPECT_EQ(error.Name(), c.name);
        EXPECT_TRUE(error.Message().starts_with(std::string(c.name) + " (" + error.Code() + "), "))
            << error.Message();
    }
    // The code in capitals, for a status without a name as well.
    struct CodeCase {
        tessel::Status status;
        const char* code;
        const char* message;
    };
    const CodeCase codes[] = {
        {reg::ERR_KEY_NOT_FOUND, "0x8000D002", "ERR_KEY_NOT_FOUND (0x8000D002), Windows error 5"},
        {reg::ERR_ROOT_UNRESOLVED, "0x90006007",
         "ERR_ROOT_UNRESOLVED (0x90006007), Windows error 5"},
        {win32_reg::StatusOf(0x80abcdef), "0x80ABCDEF", "0x80ABCDEF, Windows error 5"},
    };
    for (const CodeCase& c : codes) {
        const Error error{c.status, 5};
        EXPECT_EQ(error.Code(), c.code);
        EXPECT_EQ(error.Message(), c.message);
    }
    EXPECT_FALSE(reg::Failed(reg::WARN_KEY_CREATED));
    EXPECT_EQ(reg::MAX_KEY_DEPTH, 512u);
    EXPECT_EQ(registry.object().MaxNameLen().value, reg::MAX_NAME_LEN);
}

// The module reports a missing value and a missing key alike; the API's value calls on a key
// the client holds say that it is the value.
TEST_F(CodesTest, MissingValueIsToldFromMissingKey) {
    const HKEY key = scratch_.key();
    CreateSubKey(key, SIZE_NAME);  // a sub-key's name is no value's
    PutWideNamedDword(key, L"Z\u00e4hler", 1);
    PutWideNamedDword(key, L"Plain", 2);
    Registry registry = OpenScratch();
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();
    auto sub = root.Open(SIZE_NAME);
    ASSERT_TRUE(Succeeded(sub));
    const std::string missingRoot = scratch_.RootText() + "\\" + SUMMER;

    enum class Missing { Value, Key, Neither };
    struct Case {
        const char* what;
        Missing missing;
        std::function<Error()> call;
    };
    const Case cases[] = {
        {"ReadU32", Missing::Value, [&] { return root.ReadU32(GREETING).error(); }},
        {"ReadU64", Missing::Value, [&] { return root.ReadU64("Missing").error(); }},
        {"ReadBool", Missing::Value, [&] { return root.ReadBool(GREETING).error(); }},
        {"ReadString", Missing::Value, [&] { return root.ReadString(SIZE_NAME).error(); }},
        {"ReadString default", Missing::Value, [&] { return root.ReadString("").error(); }},
        {"ReadWString", Missing::Value, [&] { return root.ReadWString(GREETING).error(); }},
        {"ReadBytes", Missing::Value, [&] { return root.ReadBytes("Missing").error(); }},
        {"Read", Missing::Value, [&] { return root.Read(GREETING, 10).error(); }},
        {"Read in sub-key", Missing::Value, [&] { return sub->ReadU32(COUNTER).error(); }},
        {"DeleteValue", Missing::Value, [&] { return root.DeleteValue(SIZE_NAME).error(); }},
        {"Open", Missing::Key, [&] { return root.Open(GREETING).error(); }},
        {"Open below", Missing::Key, [&] { return sub->Open("Missing\\deeper").error(); }},
        {"DeleteKey", Missing::Key, [&] { return root.DeleteKey(GREETING).error(); }},
        {"Registry::Open", Missing::Key,
         [&] { return Registry::Open(host_, missingRoot).error(); }},
        {"read found", Missing::Neither, [&] { return root.ReadU32(COUNTER).error(); }},
        {"mismatch", Missing::Neither, [&] { return root.ReadString("Plain").error(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Error error = c.call();
        EXPECT_EQ(error.ValueNotFound(), c.missing == Missing::Value);
        EXPECT_EQ(error.KeyNotFound(), c.missing == Missing::Key);
        if (c.missing != Missing::Neither) {
            // The status and the line stay the module's.
            EXPECT_EQ(error.Message(), "ERR_KEY_NOT_FOUND (0x8000D002), Windows error 2");
        }
    }
    EXPECT_FALSE(WideKeyExists(key, WideOfAnsi(SUMMER)));
    EXPECT_TRUE(WideKeyExists(key, WideOfAnsi(SIZE_NAME)));
}

// An unset readOnly is read-only: nothing is created or written. ReadOnlyOr gives the
// caller's default for it, and leaves a flag that was set alone.
TEST_F(CodesTest, UnsetReadOnlyIsReadOnlyAndTakesTheCallersDefault) {
    const Tree before = Snapshot(scratch_.key());
    const Options unset;
    EXPECT_FALSE(unset.readOnly.has_value());
    const std::string root = scratch_.RootText() + "\\" + SUMMER;
    EXPECT_TRUE(
        FailsWith(Registry::Open(host_, root, unset), ERR_KEY_NOT_FOUND, ERROR_FILE_NOT_FOUND));
    {
        auto registry = Registry::Open(host_, scratch_.RootText(), unset);
        ASSERT_TRUE(Succeeded(registry));
        EXPECT_TRUE(FailsWith(registry->Root().WriteU32(COUNTER, 1), ERR_READ_ONLY, 0));
        EXPECT_TRUE(Succeeded(Registry::OpenHive(host_, HKEY_CURRENT_USER, unset)));
    }
    EXPECT_TRUE(SameTree(before, Snapshot(scratch_.key())));

    struct Case {
        std::optional<bool> readOnly;
        bool byDefault;
        bool settled;
    };
    const Case cases[] = {
        {std::nullopt, false, false}, {std::nullopt, true, true}, {true, false, true},
        {false, true, false},         {true, true, true},         {false, false, false},
    };
    for (const Case& c : cases) {
        const Options options{.readOnly = c.readOnly};
        EXPECT_EQ(options.ReadOnlyOr(c.byDefault), c.settled)
            << c.readOnly.value_or(2) << " " << c.byDefault;
    }
    // Settled writable, the object creates its root.
    const Options settled{.readOnly = unset.ReadOnlyOr(false)};
    EXPECT_TRUE(Succeeded(Registry::Open(host_, root, settled)));
    EXPECT_TRUE(WideKeyExists(scratch_.key(), WideOfAnsi(SUMMER)));
}

}  // namespace
}  // namespace win32_reg::test
