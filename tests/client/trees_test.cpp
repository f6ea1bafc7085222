// Deleting values and trees, the key itself, Clean, and copies between two objects: what
// arrives, a read-only destination, and the Windows code of the side that failed.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client_fixture.h"
#include "frame/status.h"
#include "support/read_values.h"
#include "support/registry_tree.h"
#include "support/wide_names.h"

namespace win32_reg::test {
namespace {

using tessel::reg::Key;
using tessel::reg::Registry;

using TreesTest = ClientTest;

TEST_F(TreesTest, DeleteValueRemovesThatValueOnly) {
    const HKEY key = scratch_.key();
    PutDword(key, "Plain", 1);
    PutWideNamedDword(key, L"Z\u00e4hler", 2);
    PutWideNamedText(key, L"", L"default");
    PutWideNamedDword(key, L"\u4e2d", 3);
    Registry registry = OpenScratch();
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();
    ASSERT_TRUE(Succeeded(root.DeleteValue(COUNTER)));
    ASSERT_TRUE(Succeeded(root.DeleteValue("")));
    EXPECT_EQ(WideValueNames(key), (std::vector<std::wstring>{L"Plain", L"\u4e2d"}));
    EXPECT_TRUE(FailsWith(root.DeleteValue(COUNTER), ERR_KEY_NOT_FOUND, ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(FailsWith(root.DeleteValue(""), ERR_KEY_NOT_FOUND, ERROR_FILE_NOT_FOUND));
    // A name of a sub-key is no value.
    CreateSubKey(key, "Sub");
    EXPECT_TRUE(FailsWith(root.DeleteValue("Sub"), ERR_KEY_NOT_FOUND, ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(WideKeyExists(key, L"Sub"));
}

TEST_F(TreesTest, DeleteKeyRemovesTheWholeTree) {
    const HKEY key = scratch_.key();
    CreateWideKey(key, L"Gr\u00f6\u00dfe\\inner\\\u4e2d");
    CreateWideKey(key, L"Gr\u00f6\u00dfe\\\u00e9t\u00e9");
    {
        RegKey deep = OpenKey(key,
                              "Gr\xc3\xb6\xc3\x9f"
                              "e\\inner\\\xe4\xb8\xad",
                              KEY_ALL_ACCESS);
        PutWideNamedText(deep.get(), L"\u0141\u00f3d\u017a", L"\u65e5\u672c");
    }
    CreateWideKey(key, L"keep\\child");
    PutDword(key, "Plain", 1);
    Registry registry = OpenScratch();
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();

    ASSERT_TRUE(Succeeded(root.DeleteKey(SIZE_NAME)));
    EXPECT_FALSE(WideKeyExists(key, L"Gr\u00f6\u00dfe"));
    EXPECT_EQ(WideSubKeyNames(key), std::vector<std::wstring>{L"keep"});
    EXPECT_EQ(Stored("Plain"), DwordValue(1));
    EXPECT_TRUE(FailsWith(root.DeleteKey(SIZE_NAME), ERR_KEY_NOT_FOUND, ERROR_FILE_NOT_FOUND));

    // The empty name is the key itself: an opened one, then the root's own.
    {
        auto keep = root.Open("keep");
        ASSERT_TRUE(Succeeded(keep));
        ASSERT_TRUE(Succeeded(keep->DeleteKey("")));
        EXPECT_FALSE(WideKeyExists(key, L"keep"));
    }
    ASSERT_TRUE(Succeeded(root.DeleteKey("")));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, scratch_.path()));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Win32RegTests"));
}

TEST_F(TreesTest, CleanEmptiesTheRootAndKeepsIt) {
    const HKEY key = scratch_.key();
    CreateWideKey(key, L"Gr\u00f6\u00dfe\\\u4e2d");
    CreateWideKey(key, L"\u0141\u00f3d\u017a");
    PutWideNamedDword(key, L"Z\u00e4hler", 2);
    PutWideNamedDword(key, L"\u4e2d", 3);
    PutWideNamedText(key, L"", L"default");
    Registry registry = OpenScratch();
    ASSERT_TRUE(registry);
    ASSERT_TRUE(Succeeded(registry.Clean()));
    EXPECT_TRUE(WideSubKeyNames(key).empty());
    EXPECT_TRUE(WideValueNames(key).empty());
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, scratch_.path()));
    EXPECT_TRUE(Succeeded(registry.Clean()));
    ASSERT_TRUE(Succeeded(registry.Root().WriteU32(COUNTER, 1)));
    EXPECT_EQ(Stored(COUNTER), DwordValue(1));
}

// Two objects on sibling keys below the scratch key, both writable.
class CopyTest : public TreesTest {
  protected:
    // Values of every type the API writes, and sub-keys named in the code page, written
    // through the source object.
    void FillSource(const Key& root) {
        ASSERT_TRUE(Succeeded(root.WriteU32("Number", 0xdeadbeef)));
        ASSERT_TRUE(Succeeded(root.WriteU64(COUNTER, 0x0123456789abcdefull)));
        ASSERT_TRUE(Succeeded(root.WriteBool("Flag", true)));
        ASSERT_TRUE(Succeeded(root.WriteString("", GREETING)));
        ASSERT_TRUE(Succeeded(root.WriteString("Empty", "")));
        ASSERT_TRUE(Succeeded(root.WriteWString("Wide", L"Gr\u00fc\u00dfe wide")));
        ASSERT_TRUE(Succeeded(root.WriteBytes("Large", HostBytes(Pattern(5000)))));
        ASSERT_TRUE(Succeeded(root.WriteBytes("None", {})));
        auto inner = root.Create(SIZE_NAME + "\\inner");
        ASSERT_TRUE(Succeeded(inner));
        ASSERT_TRUE(Succeeded(inner->WriteU32(SUMMER, 7)));
        ASSERT_TRUE(Succeeded(inner->WriteString(COUNTER, SUMMER)));
        ASSERT_TRUE(Succeeded(root.Create(SUMMER)));
    }

    HKEY Top(const char* name) {
        tops_.push_back(OpenKey(scratch_.key(), name, KEY_ALL_ACCESS));
        return tops_.back().get();
    }

    std::vector<RegKey> tops_;
};

// The source reads its default value as any type, so that it is copied too.
TEST_F(CopyTest, CopyToAnotherObjectArrivesIdentical) {
    Registry source = OpenBelow("src", {.readOnly = false, .emptyNameAnyType = true});
    Registry destination = OpenBelow("dst");
    ASSERT_TRUE(source && destination);
    FillSource(source.Root());
    const Tree expected = Snapshot(Top("src"));
    ASSERT_EQ(expected.size(), 4u);
    ASSERT_EQ(expected.at("").size(), 8u);

    ASSERT_TRUE(Succeeded(source.Root().CopyTo(destination.Root())));
    EXPECT_TRUE(SameTree(expected, Snapshot(Top("dst"))));

    // From a key below the source's root into a key below the destination's.
    auto from = source.Root().Open(SIZE_NAME);
    auto into = destination.Root().Create("into");
    ASSERT_TRUE(Succeeded(from) && Succeeded(into));
    ASSERT_TRUE(Succeeded(from->CopyTo(*into)));
    EXPECT_TRUE(SameTree(Subtree(expected, Utf8OfAnsi(SIZE_NAME)), Snapshot(Top("dst\\into"))));
}

// Without Options::emptyNameAnyType the module does not copy a default value: the copy fails
// there with no Windows error, however the destination's last call ended.
TEST_F(CopyTest, DefaultValueNeedsEmptyNameAnyType) {
    Registry source = OpenBelow("src");
    Registry destination = OpenBelow("dst");
    ASSERT_TRUE(source && destination);
    ASSERT_TRUE(Succeeded(source.Root().WriteString("", GREETING)));
    EXPECT_TRUE(FailsWith(destination.Root().ReadU32("Missing"), ERR_KEY_NOT_FOUND, 2));

    EXPECT_TRUE(FailsWith(source.Root().CopyTo(destination.Root()), ERR_BAD_PARAMETER, 0));
    EXPECT_TRUE(Snapshot(Top("dst")).at("").empty());
}

TEST_F(CopyTest, ReadOnlyDestinationRefusesTheCopy) {
    CreateSubKey(scratch_.key(), "dst");
    Registry source = OpenBelow("src");
    Registry destination = OpenBelow("dst", {.readOnly = true});
    ASSERT_TRUE(source && destination);
    ASSERT_TRUE(Succeeded(source.Root().WriteU32(COUNTER, 1)));
    ASSERT_TRUE(Succeeded(source.Root().Create(SIZE_NAME)));
    EXPECT_FALSE(destination.Root().ReadU32("Missing").ok());

    EXPECT_TRUE(FailsWith(source.Root().CopyTo(destination.Root()), ERR_READ_ONLY, 0));
    EXPECT_EQ(Snapshot(Top("dst")), (Tree{{"", {}}}));
}

// A failed copy carries the Windows code of the object whose registry call failed: the
// source's read or the destination's write, whatever either object's calls before it left.
TEST_F(CopyTest, FailureCarriesTheCodeOfTheSideThatFailed) {
    struct Case {
        const char* what;
        std::vector<std::string> functions;  // each fails on its first call
        LONG winError;
        uint32_t nth = 1;  // the call of them that fails
    };
    const Case cases[] = {
        {"source's value names", {"RegEnumValueA", "RegEnumValueW"}, ERROR_ACCESS_DENIED},
        {"source's sub-key names", {"RegEnumKeyExA", "RegEnumKeyExW"}, ERROR_ACCESS_DENIED},
        {"source's value read", {"RegQueryValueExA", "RegQueryValueExW"}, ERROR_ACCESS_DENIED},
        {"destination's value write", {"RegSetValueExA", "RegSetValueExW"}, ERROR_DISK_FULL},
        {"destination's key creation", {"RegCreateKeyExA"}, ERROR_DISK_FULL},
        // In the sub-key, whose closes on both sides follow the failure.
        {"destination's value write below the top", {"RegSetValueExA"}, ERROR_DISK_FULL, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Registry source = OpenBelow("src");
            Registry destination = OpenBelow("dst");
            ASSERT_TRUE(source && destination);
            ASSERT_TRUE(Succeeded(source.Root().WriteU32(COUNTER, 1)));
            auto sub = source.Root().Create(SIZE_NAME);
            ASSERT_TRUE(Succeeded(sub));
            ASSERT_TRUE(Succeeded(sub->WriteU32(COUNTER, 2)));
            sub = tessel::reg::Key();
            EXPECT_FALSE(source.Root().ReadU32("Missing").ok());
            EXPECT_FALSE(destination.Root().ReadU32("Missing").ok());

            for (const std::string& function : c.functions) {
                interposer_->FailCall(function, c.nth, c.winError);
            }
            auto copied = source.Root().CopyTo(destination.Root());
            for (const std::string& function : c.functions) {
                interposer_->StopFailing(function);
            }
            EXPECT_FALSE(copied.ok());
            EXPECT_EQ(copied.error().winError, static_cast<uint32_t>(c.winError))
                << copied.error().Message();
            // Both objects go on working.
            EXPECT_TRUE(Succeeded(destination.Root().WriteU32("After", 1)));
            EXPECT_TRUE(Succeeded(source.Root().ReadU32(COUNTER)));
        }
        ASSERT_EQ(RegDeleteTreeA(scratch_.key(), nullptr), ERROR_SUCCESS);
    }
}

}  // namespace
}  // namespace win32_reg::test
