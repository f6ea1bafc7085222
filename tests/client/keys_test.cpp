// Keys: creating and opening paths, names, counts, opening by index, and a Key's life: the
// handle closed once, by the Key that holds it last.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/client_fixture.h"
#include "frame/status.h"
#include "support/read_values.h"
#include "support/registry_tree.h"
#include "support/wide_names.h"

namespace win32_reg::test {
namespace {

using tessel::reg::Error;
using tessel::reg::Key;
using tessel::reg::NameRange;
using tessel::reg::Registry;
using tessel::reg::Result;

using KeysTest = ClientTest;

TEST_F(KeysTest, CreateMakesEveryLevelAndOpenFindsIt) {
    Registry registry = OpenScratch();
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();
    const std::string path = "a\\" + SIZE_NAME;
    {
        auto created = root.Create(path);
        ASSERT_TRUE(Succeeded(created));
        EXPECT_FALSE(created->IsRoot());
        EXPECT_NE(created->handle(), nullptr);
        EXPECT_EQ(created->Name().value_or(""), SIZE_NAME);
        ASSERT_TRUE(Succeeded(created->WriteU32(COUNTER, 3)));
    }
    EXPECT_TRUE(WideKeyExists(scratch_.key(), L"a"));
    EXPECT_TRUE(WideKeyExists(scratch_.key(), L"a\\Gr\u00f6\u00dfe"));
    {
        RegKey inner = OpenKey(scratch_.key(), "a\\" + Utf8OfAnsi(SIZE_NAME));
        EXPECT_EQ(ReadStored(inner.get(), Utf8OfAnsi(COUNTER)), DwordValue(3));
    }
    // Creating what exists opens it.
    auto again = root.Create(path);
    ASSERT_TRUE(Succeeded(again));
    EXPECT_EQ(again->ReadU32(COUNTER).value_or(0), 3u);
    // Open goes down several levels, and from an opened key on.
    auto a = root.Open("a");
    ASSERT_TRUE(Succeeded(a));
    EXPECT_EQ(a->Name().value_or(""), "a");
    auto below = a->Open(SIZE_NAME);
    ASSERT_TRUE(Succeeded(below));
    EXPECT_EQ(below->ReadU32(COUNTER).value_or(0), 3u);
    EXPECT_TRUE(Succeeded(root.Open(path)));

    // What is missing is not found, one level or further down; Open creates nothing.
    for (const std::string& missing : {std::string("b"), "a\\" + SUMMER, std::string("x\\y\\z")}) {
        SCOPED_TRACE(Utf8OfAnsi(missing));
        EXPECT_TRUE(FailsWith(root.Open(missing), ERR_KEY_NOT_FOUND, ERROR_FILE_NOT_FOUND));
        EXPECT_TRUE(FailsWith(a->Open(missing), ERR_KEY_NOT_FOUND, ERROR_FILE_NOT_FOUND));
    }
    EXPECT_EQ(WideSubKeyNames(scratch_.key()), std::vector<std::wstring>{L"a"});
    interposer_->ResetCounts();
    EXPECT_TRUE(FailsWith(root.Open(std::string("a\0b", 3)), ERR_BAD_PARAMETER, 0));
    EXPECT_TRUE(FailsWith(root.Create(std::string("c\0", 2)), ERR_BAD_PARAMETER, 0));
    EXPECT_EQ(interposer_->Calls("RegOpenKeyExA") + interposer_->Calls("RegCreateKeyExA"), 0u);
}

TEST_F(KeysTest, NamesCountsAndOpenAt) {
    CreateWideKey(scratch_.key(), L"Gr\u00f6\u00dfe\\inner");
    CreateWideKey(scratch_.key(), L"plain");
    CreateWideKey(scratch_.key(), L"\u00e9t\u00e9");
    PutWideNamedDword(scratch_.key(), L"", 1);
    PutWideNamedDword(scratch_.key(), L"Z\u00e4hler", 2);
    Registry registry = OpenScratch({.readOnly = true});
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();
    EXPECT_TRUE(root.IsRoot());
    EXPECT_EQ(root.handle(), nullptr);
    EXPECT_EQ(root.Name().value_or(""), scratch_.name());
    EXPECT_EQ(root.SubKeyCount().value_or(0), 3u);
    EXPECT_EQ(root.ValueCount().value_or(0), 2u);

    const std::vector<std::wstring> listed = WideSubKeyNames(scratch_.key());
    ASSERT_EQ(listed.size(), 3u);
    for (uint32_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(i);
        auto opened = root.OpenAt(i);
        ASSERT_TRUE(Succeeded(opened));
        EXPECT_EQ(WideOfAnsi(opened->Name().value_or("?")), listed[i]);
        const uint32_t inner = listed[i] == L"Gr\u00f6\u00dfe" ? 1 : 0;
        EXPECT_EQ(opened->SubKeyCount().value_or(99), inner);
        EXPECT_EQ(opened->ValueCount().value_or(99), 0u);
    }
    auto beyond = root.OpenAt(3);
    EXPECT_FALSE(beyond.ok());
    EXPECT_LT(beyond.status(), 0);
    EXPECT_EQ(beyond.error().winError, static_cast<uint32_t>(ERROR_NO_MORE_ITEMS))
        << beyond.error().Message();

    auto inner = root.Open(SIZE_NAME + "\\inner");
    ASSERT_TRUE(Succeeded(inner));
    EXPECT_EQ(inner->Name().value_or(""), "inner");
    EXPECT_EQ(inner->SubKeyCount().value_or(99), 0u);
}

// A Key closes its handle when it goes, once: a moved-from Key holds nothing, and assigning
// to a Key closes the key it held.
TEST_F(KeysTest, KeyClosesItsHandleOnce) {
    CreateSubKey(scratch_.key(), "a");
    CreateSubKey(scratch_.key(), SIZE_NAME);
    Registry registry = OpenScratch();
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();
    const size_t before = interposer_->OpenKeys().size();
    auto isOpen = [&](HKEY key) {
        const std::vector<HKEY> open = interposer_->OpenKeys();
        return std::find(open.begin(), open.end(), key) != open.end();
    };
    HKEY handle = nullptr;
    {
        auto opened = root.Open("a");
        ASSERT_TRUE(Succeeded(opened));
        handle = opened->handle();
        EXPECT_TRUE(isOpen(handle));
        EXPECT_EQ(interposer_->OpenKeys().size(), before + 1);
    }
    EXPECT_FALSE(isOpen(handle));
    EXPECT_EQ(interposer_->OpenKeys().size(), before);

    {
        Key first = std::move(root.Open("a")).value();
        handle = first.handle();
        Key second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(first.handle(), nullptr);
        EXPECT_TRUE(FailsWith(first.ValueCount(), ERR_BAD_PARAMETER, 0));
        EXPECT_EQ(second.handle(), handle);
        Key third;
        third = std::move(second);
        EXPECT_FALSE(second);
        EXPECT_EQ(third.handle(), handle);
        EXPECT_EQ(interposer_->OpenKeys().size(), before + 1);
        EXPECT_EQ(third.Name().value_or(""), "a");

        // Assigning over a held key closes that one.
        Key other = std::move(root.Open(SIZE_NAME)).value();
        const HKEY otherHandle = other.handle();
        EXPECT_EQ(interposer_->OpenKeys().size(), before + 2);
        third = std::move(other);
        EXPECT_FALSE(isOpen(handle));
        EXPECT_TRUE(isOpen(otherHandle));
        EXPECT_EQ(interposer_->OpenKeys().size(), before + 1);
        EXPECT_EQ(third.Name().value_or(""), SIZE_NAME);
    }
    EXPECT_EQ(interposer_->OpenKeys().size(), before);
    EXPECT_TRUE(interposer_->HandleErrors().empty());
    // The root key belongs to the object: a Key of it closes nothing.
    EXPECT_TRUE(Succeeded(root.ValueCount()));
}

// A Key of no object refuses every call without reaching the module.
TEST_F(KeysTest, DefaultKeyRefusesEveryCall) {
    const Key none;
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.IsRoot());
    // A bound object is needed so that CopyTo can be tried with the default Key on either side. It
    // is opened before the reset, so its own registry calls stay out of the log checked at the
    // end.
    Registry registry = OpenScratch();
    ASSERT_TRUE(registry);
    interposer_->ResetCounts();
    // The calls return different result types; each closure reduces its own to an Error so that
    // one loop can check them all. A name range's error is optional, and a missing one becomes a
    // default Error.
    struct Case {
        const char* what;
        std::function<Error()> call;
    };
    const Case cases[] = {
        {"Open", [&] { return none.Open("a").error(); }},
        {"Create", [&] { return none.Create("a").error(); }},
        {"OpenAt", [&] { return none.OpenAt(0).error(); }},
        {"Name", [&] { return none.Name().error(); }},
        {"SubKeyCount", [&] { return none.SubKeyCount().error(); }},
        {"ValueCount", [&] { return none.ValueCount().error(); }},
        {"ReadU32", [&] { return none.ReadU32("a").error(); }},
        {"ReadString", [&] { return none.ReadString("a").error(); }},
        {"ReadWString", [&] { return none.ReadWString("a").error(); }},
        {"Read", [&] { return none.Read("a").error(); }},
        {"WriteU32", [&] { return none.WriteU32("a", 1).error(); }},
        {"WriteString", [&] { return none.WriteString("a", "b").error(); }},
        {"WriteBytes", [&] { return none.WriteBytes("a", {}).error(); }},
        {"DeleteValue", [&] { return none.DeleteValue("a").error(); }},
        {"DeleteKey", [&] { return none.DeleteKey("").error(); }},
        {"CopyTo", [&] { return none.CopyTo(registry.Root()).error(); }},
        {"CopyTo a default Key", [&] { return registry.Root().CopyTo(none).error(); }},
        {"SubKeyNames", [&] { return none.SubKeyNames().error().value_or(Error{}); }},
        {"ValueNames", [&] { return none.ValueNames().error().value_or(Error{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Error error = c.call();
        EXPECT_EQ(error.status, ERR_BAD_PARAMETER) << error.Message();
        EXPECT_EQ(error.winError, 0u);
    }
    // The refused range can still be walked: begin equals end, so a range-for runs zero times and
    // the failure shows only in error().
    NameRange names = none.ValueNames();
    EXPECT_EQ(names.begin(), names.end());
    EXPECT_TRUE(interposer_->Log().empty()) << interposer_->LogText();
    EXPECT_TRUE(FailsWith(Registry().Clean(), ERR_BAD_PARAMETER, 0));
}

}  // namespace
}  // namespace win32_reg::test
