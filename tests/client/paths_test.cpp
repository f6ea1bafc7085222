// Root paths of every form a client is given: the hive names, a hive alone, and key paths
// longer than the module binds in one call, opened a part at a time.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client_fixture.h"
#include "support/reg_tool.h"
#include "support/registry_tree.h"
#include "support/wide_names.h"

namespace win32_reg::test {
namespace {

namespace reg = tessel::reg;
using reg::Options;
using reg::Registry;

using PathsTest = ClientTest;

// The names (ANSI, one byte and one UTF-16 unit each in code page 1252),
// joined by backslashes, until the path is at least `length` long.
std::string NamesOf(size_t length, const std::vector<std::string>& names) {
    std::string path;
    for (size_t i = 0; path.size() < length; ++i) {
        path += (path.empty() ? "" : "\\") + names[i % names.size()] + std::to_string(i);
    }
    return path;
}

TEST_F(PathsTest, HiveNamesAreMatchedAtTheStartInAnyCase) {
    struct Case {
        const char* text;
        HKEY hive;  // null: no hive name at the start
        size_t length;
        HKEY alone;  // HiveAlone's answer
    };
    const Case cases[] = {
        {"hkcu", HKEY_CURRENT_USER, 4, HKEY_CURRENT_USER},
        {"HKCU\\", HKEY_CURRENT_USER, 4, HKEY_CURRENT_USER},
        {"hKeY_cUrReNt_UsEr", HKEY_CURRENT_USER, 17, HKEY_CURRENT_USER},
        {"HKLM\\Software", HKEY_LOCAL_MACHINE, 4, nullptr},
        {"hkcr", HKEY_CLASSES_ROOT, 4, HKEY_CLASSES_ROOT},
        {"HKEY_USERS\\.DEFAULT", HKEY_USERS, 10, nullptr},
        {"hku", HKEY_USERS, 3, HKEY_USERS},
        {"hkpd", HKEY_PERFORMANCE_DATA, 4, HKEY_PERFORMANCE_DATA},
        {"HKEY_CURRENT_CONFIG\\", HKEY_CURRENT_CONFIG, 19, HKEY_CURRENT_CONFIG},
        {"hkdd", HKEY_DYN_DATA, 4, HKEY_DYN_DATA},
        // The module takes what runs on after the name; a hive alone it is not.
        {"hkcuX", HKEY_CURRENT_USER, 4, nullptr},
        {"HKCU:\\Software", HKEY_CURRENT_USER, 4, nullptr},
        {"hkcu\\\\", HKEY_CURRENT_USER, 4, nullptr},
        {"hk", nullptr, 0, nullptr},
        {"HKEY_LOCAL", nullptr, 0, nullptr},
        {"\\hkcu", nullptr, 0, HKEY_CURRENT_USER},
        {"\\HKLM\\", nullptr, 0, HKEY_LOCAL_MACHINE},
        {"\\\\hklm", nullptr, 0, nullptr},
        {"\\", nullptr, 0, nullptr},
        {"", nullptr, 0, nullptr},
        {"Gr\xf6\xdf"
         "e",
         nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<reg::HiveMatch> ansi = reg::HiveAtStart(std::string_view(c.text));
        const std::optional<reg::HiveMatch> wide = reg::HiveAtStart(WideOfAnsi(c.text));
        ASSERT_EQ(ansi.has_value(), c.hive != nullptr);
        ASSERT_EQ(wide.has_value(), c.hive != nullptr);
        if (ansi) {
            EXPECT_EQ(ansi->hive->key, c.hive);
            EXPECT_EQ(ansi->length, c.length);
            EXPECT_EQ(wide->hive, ansi->hive);
            EXPECT_EQ(wide->length, c.length);
        }
        EXPECT_EQ(reg::HiveAlone(c.text), c.alone);
    }
    // One row a hive, its long name the predefined key's.
    ASSERT_EQ(reg::Hives().size(), 7u);
    EXPECT_EQ(reg::Hives()[0].longName, "HKEY_LOCAL_MACHINE");
    for (const reg::Hive& hive : reg::Hives()) {
        EXPECT_EQ(reg::HiveAtStart(hive.longName)->hive, &hive);
        EXPECT_EQ(reg::HiveAtStart(hive.shortName)->hive, &hive);
    }
}

// A hive alone is the predefined key on a read-only object; writing options are refused.
TEST_F(PathsTest, HiveAloneOpensThePredefinedKey) {
    const size_t objects = host_.LiveObjects();
    for (const char* path : {"hkcu", "\\HKEY_CURRENT_USER\\"}) {
        SCOPED_TRACE(path);
        auto opened = reg::OpenKey(host_, path);
        ASSERT_TRUE(Succeeded(opened));
        EXPECT_FALSE(opened->below);
        EXPECT_EQ(opened->key().handle(), HKEY_CURRENT_USER);
        bool software = false;
        for (const std::string& name : opened->key().SubKeyNames()) {
            software = software || name == "Software";
        }
        EXPECT_TRUE(software);
        EXPECT_TRUE(
            FailsWith(reg::OpenKey(host_, path, {.readOnly = false}), ERR_BAD_PARAMETER, 0));
    }
    EXPECT_EQ(host_.LiveObjects(), objects);
}

TEST_F(PathsTest, LongKeyPathsAreThoseBeyondTheLongestRootPath) {
    const std::string exact = NamesOf(260, {"abcdefghi"}).substr(0, 260);  // 260, no trailing '\'
    ASSERT_EQ(exact.size(), 260u);
    struct Case {
        std::string path;
        bool isLong;
    };
    const std::vector<Case> cases = {
        {"hkcu\\" + exact, false},
        {"hkcu\\" + exact + "\\", false},  // a trailing backslash names no more
        {"hkcu\\" + exact + "x", true},
        {"HKEY_CURRENT_USER\\" + exact, false},
        {"\\hkcu\\" + exact, false},
        {"\\" + exact, false},  // HKEY_LOCAL_MACHINE's key path starts after the backslash
        {"\\" + exact + "x", true},
        {"hkcu\\" + SIZE_NAME + "\\" + exact, true},
        {"hkcu\\" + std::string(261, 'n'), false},  // one name too long: no cut makes it fit
        {"hkcu\\a\\" + std::string(300, 'n'), false},
        {"hkcu", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size());
        EXPECT_EQ(reg::IsLongKeyPath(c.path), c.isLong) << c.path.substr(0, 24);
    }
}

// The deep key is created a part at a time and holds what was written through it; a
// read-only object reads it back the same way.
TEST_F(PathsTest, LongPathIsOpenedAPartAtATime) {
    const std::string below = NamesOf(300, {SIZE_NAME, "Plain", COUNTER, SUMMER});
    const std::string path = scratch_.RootText() + "\\" + below;
    ASSERT_TRUE(reg::IsLongKeyPath(path));
    const size_t objects = host_.LiveObjects();
    {
        auto created = reg::OpenKey(host_, path, {.readOnly = false});
        ASSERT_TRUE(Succeeded(created));
        EXPECT_TRUE(created->below);
        ASSERT_TRUE(Succeeded(created->key().WriteU32(GREETING, 7)));
        ASSERT_TRUE(Succeeded(created->key().WriteU32("Plain", 8)));
        EXPECT_EQ(created->key().Name().value_or(""), below.substr(below.rfind('\\') + 1));
    }
    EXPECT_EQ(host_.LiveObjects(), objects);
    const Tree tree = Snapshot(scratch_.key());
    const std::string utf8 = Utf8OfAnsi(below);
    ASSERT_TRUE(tree.contains(utf8));
    EXPECT_EQ(tree.at(utf8),
              (KeyValues{{Utf8OfAnsi(GREETING), DwordValue(7)}, {"Plain", DwordValue(8)}}));
    EXPECT_EQ(ValueTotal(tree), 2u);
    // Wine's reg finds the value at the whole path.
    const RegToolResult query =
        RunRegTool("query \"HKCU\\" + scratch_.path() + "\\" + below + "\" /v Plain");
    EXPECT_EQ(query.exitCode, 0) << query.output;
    EXPECT_NE(query.output.find("0x8"), std::string::npos) << query.output;

    auto read = reg::OpenKey(host_, path);
    ASSERT_TRUE(Succeeded(read));
    EXPECT_EQ(read->key().ReadU32(GREETING).value_or(0), 7u);
    EXPECT_TRUE(FailsWith(read->key().WriteU32("Plain", 1), ERR_READ_ONLY, 0));
}

// Read-only, a missing long path is not found and nothing is created; clean is refused before
// any object is made, and the key keeps what it holds.
TEST_F(PathsTest, LongPathRefusalsChangeNothing) {
    const std::string below = NamesOf(300, {COUNTER, "Plain"});
    const std::string path = scratch_.RootText() + "\\" + below;
    const size_t objects = host_.LiveObjects();
    const Tree empty = Snapshot(scratch_.key());
    auto missing = reg::OpenKey(host_, path);
    EXPECT_TRUE(FailsWith(missing, ERR_KEY_NOT_FOUND, ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(missing.error().KeyNotFound());
    EXPECT_TRUE(SameTree(empty, Snapshot(scratch_.key())));

    {
        auto created = reg::OpenKey(host_, path, {.readOnly = false});
        ASSERT_TRUE(Succeeded(created));
        ASSERT_TRUE(Succeeded(created->key().WriteU32("Kept", 1)));
    }
    const Tree before = Snapshot(scratch_.key());
    interposer_->ResetCounts();
    EXPECT_TRUE(FailsWith(reg::OpenKey(host_, path, {.readOnly = false, .clean = true}),
                          ERR_BAD_PARAMETER, 0));
    EXPECT_EQ(host_.LiveObjects(), objects);
    EXPECT_EQ(interposer_->Calls("RegOpenKeyExA") + interposer_->Calls("RegCreateKeyExA"), 0u);
    EXPECT_TRUE(SameTree(before, Snapshot(scratch_.key())));
    // A zero in the path is refused before the module sees it.
    EXPECT_TRUE(
        FailsWith(reg::OpenKey(host_, path + std::string(1, '\0') + "x"), ERR_BAD_PARAMETER, 0));
    // A hive alone is opened read-only and never emptied, whatever its spelling.
    for (const char* hive : {"hkcu", "\\HKEY_CURRENT_USER\\"}) {
        for (const Options& options :
             {Options{.readOnly = std::nullopt, .clean = true}, Options{.readOnly = false}}) {
            EXPECT_TRUE(FailsWith(reg::OpenKey(host_, hive, options), ERR_BAD_PARAMETER, 0))
                << hive;
        }
    }
    EXPECT_EQ(host_.LiveObjects(), objects);
    EXPECT_TRUE(SameTree(before, Snapshot(scratch_.key())));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Control Panel"));
}

// Below a key, a long path is created and opened a part at a time too; a name no cut makes fit
// is refused before the module sees it.
TEST_F(PathsTest, LongPathBelowAKeyIsOpenedAPartAtATime) {
    const std::string below = NamesOf(600, {GREETING, "Plain"});
    Registry registry = OpenScratch();
    ASSERT_TRUE(registry);
    const reg::Key& root = registry.Root();
    const Tree empty = Snapshot(scratch_.key());
    {
        Registry readOnly = OpenScratch({.readOnly = true});
        ASSERT_TRUE(readOnly);
        EXPECT_TRUE(
            FailsWith(readOnly.Root().Create(below), ERR_KEY_NOT_FOUND, ERROR_FILE_NOT_FOUND));
    }
    interposer_->ResetCounts();
    const std::string tooLong = "a\\" + std::string(300, 'n');
    EXPECT_TRUE(FailsWith(root.Create(tooLong), ERR_BAD_PARAMETER, 0));
    EXPECT_EQ(interposer_->Calls("RegCreateKeyExA") + interposer_->Calls("RegOpenKeyExA"), 0u);
    EXPECT_TRUE(SameTree(empty, Snapshot(scratch_.key())));

    {
        auto created = root.Create(below);
        ASSERT_TRUE(Succeeded(created));
        ASSERT_TRUE(Succeeded(created->WriteU32(COUNTER, 9)));
    }
    auto opened = root.Open(below + "\\");
    ASSERT_TRUE(Succeeded(opened));
    EXPECT_EQ(opened->ReadU32(COUNTER).value_or(0), 9u);
    const Tree tree = Snapshot(scratch_.key());
    ASSERT_TRUE(tree.contains(Utf8OfAnsi(below)));
    EXPECT_EQ(tree.at(Utf8OfAnsi(below)), (KeyValues{{Utf8OfAnsi(COUNTER), DwordValue(9)}}));
}

}  // namespace
}  // namespace win32_reg::test
