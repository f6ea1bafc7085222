// Registry::Open and its options: a missing root, a read-only object, Clean on opening, the
// default value read as any type, the registry view, a path the module must never see, and
// LoadModule.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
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
using tessel::reg::Options;
using tessel::reg::Registry;
using tessel::reg::Result;
using tessel::reg::View;

using OpenTest = ClientTest;

// A read-only object opens what exists only and leaves no object behind; a writable one
// creates the root, with the name as given.
TEST_F(OpenTest, MissingRootIsNotFoundReadOnlyAndCreatedWritable) {
    for (const std::string& name : {std::string("Missing"), SIZE_NAME}) {
        SCOPED_TRACE(name);
        const std::string root = scratch_.RootText() + "\\" + name;
        const size_t objects = host_.LiveObjects();
        interposer_->ResetCounts();

        auto missing = Registry::Open(host_, root);
        EXPECT_TRUE(FailsWith(missing, ERR_KEY_NOT_FOUND, ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(missing.error().Message(), "ERR_KEY_NOT_FOUND (0x8000D002), Windows error 2");
        EXPECT_EQ(host_.LiveObjects(), objects);
        EXPECT_TRUE(interposer_->OpenKeys().empty());
        EXPECT_EQ(interposer_->Calls("RegCreateKeyExA"), 0u);
        EXPECT_FALSE(WideKeyExists(scratch_.key(), WideOfAnsi(name)));

        {
            auto created = Registry::Open(host_, root, {.readOnly = false});
            ASSERT_TRUE(Succeeded(created));
            EXPECT_EQ(host_.LiveObjects(), objects + 1);
            EXPECT_EQ(created->Root().Name().value_or(""), name);
            const std::vector<std::wstring> listed = WideSubKeyNames(scratch_.key());
            EXPECT_NE(std::find(listed.begin(), listed.end(), WideOfAnsi(name)), listed.end());
        }
        EXPECT_EQ(host_.LiveObjects(), objects);
        EXPECT_TRUE(interposer_->OpenKeys().empty());
    }
}

// Every write of a read-only object is refused by the module, with no Windows error, and the
// registry keeps what it held.
TEST_F(OpenTest, ReadOnlyObjectRefusesEveryWrite) {
    PutDword(scratch_.key(), "Kept", 7);
    PutDword(scratch_.key(), COUNTER, 8);
    CreateSubKey(scratch_.key(), SIZE_NAME);
    const Tree before = Snapshot(scratch_.key());

    Registry registry = OpenScratch({.readOnly = true});
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();
    const std::byte four[4] = {};
    struct Case {
        const char* what;
        std::function<Result<void>()> call;
    };
    const Case cases[] = {
        {"WriteU32", [&] { return root.WriteU32("Kept", 1); }},
        {"WriteU64", [&] { return root.WriteU64(COUNTER, 1); }},
        {"WriteBool", [&] { return root.WriteBool("New", true); }},
        {"WriteString", [&] { return root.WriteString("", "text"); }},
        {"WriteWString", [&] { return root.WriteWString("New", L"text"); }},
        {"WriteBytes", [&] { return root.WriteBytes("New", four); }},
        {"Write", [&] { return root.Write(COUNTER, 4, four); }},
        {"DeleteValue", [&] { return root.DeleteValue(COUNTER); }},
        {"DeleteKey", [&] { return root.DeleteKey(SIZE_NAME); }},
        {"Clean", [&] { return registry.Clean(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(FailsWith(c.call(), ERR_READ_ONLY, 0));
    }
    for (const char* function :
         {"RegSetValueExA", "RegSetValueExW", "RegCreateKeyExA", "RegDeleteValueA",
          "RegDeleteValueW", "RegDeleteKeyA", "RegDeleteKeyW"}) {
        EXPECT_EQ(interposer_->Calls(function), 0u) << function;
    }
    // Create only opens on a read-only object: what is missing stays missing.
    EXPECT_TRUE(FailsWith(root.Create("New"), ERR_KEY_NOT_FOUND, ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(Succeeded(root.Create(SIZE_NAME)));
    EXPECT_TRUE(SameTree(before, Snapshot(scratch_.key())));
    // Reading is what the object is for.
    EXPECT_EQ(root.ReadU32(COUNTER).value_or(0), 8u);
    EXPECT_TRUE(Succeeded(root.Open(SIZE_NAME)));
}

// Options::clean empties the root as the object binds to it, names the code page lacks
// included; the key itself stays. A read-only object cannot clean.
TEST_F(OpenTest, CleanEmptiesTheRootOnOpen) {
    CreateWideKey(scratch_.key(), L"Gr\u00f6\u00dfe\\\u4e2d\\deep");
    CreateWideKey(scratch_.key(), L"plain");
    PutWideNamedDword(scratch_.key(), L"Z\u00e4hler", 1);
    PutWideNamedText(scratch_.key(), L"\u0141\u00f3d\u017a", L"\u65e5\u672c");
    PutWideNamedText(scratch_.key(), L"", L"default");
    const Tree before = Snapshot(scratch_.key());

    auto refused = Registry::Open(host_, scratch_.RootText(), {.readOnly = true, .clean = true});
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(SameTree(before, Snapshot(scratch_.key())));

    Registry registry = OpenScratch({.readOnly = false, .clean = true});
    ASSERT_TRUE(registry);
    EXPECT_TRUE(WideSubKeyNames(scratch_.key()).empty());
    EXPECT_TRUE(WideValueNames(scratch_.key()).empty());
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, scratch_.path()));
    EXPECT_EQ(registry.Root().SubKeyCount().value_or(99), 0u);
    EXPECT_EQ(registry.Root().ValueCount().value_or(99), 0u);
    EXPECT_TRUE(Succeeded(registry.Root().WriteU32("After", 1)));
    EXPECT_EQ(Stored("After"), DwordValue(1));
}

// The module takes the default value as text only unless the object says any type.
TEST_F(OpenTest, EmptyNameAnyTypeReadsTheDefaultValueAsAnyType) {
    PutDword(scratch_.key(), "", 0x01020304);
    {
        Registry registry = OpenScratch({.readOnly = true});
        ASSERT_TRUE(registry);
        interposer_->ResetCounts();
        EXPECT_TRUE(FailsWith(registry.Root().Read("", 1), ERR_BAD_PARAMETER, 0));
        EXPECT_EQ(interposer_->Calls("RegQueryValueExA"), 0u);
        EXPECT_TRUE(FailsWith(registry.Root().Read("", 48), ERR_BAD_PARAMETER, 0));
        // The typed reads ask as text, which every object takes.
        EXPECT_EQ(registry.Root().ReadU32("").value_or(0), 0x01020304u);
    }
    Registry registry = OpenScratch({.readOnly = true, .emptyNameAnyType = true});
    ASSERT_TRUE(registry);
    auto read = registry.Root().Read("", 1);
    ASSERT_TRUE(Succeeded(read));
    EXPECT_EQ(read->typeId, 4u);
    EXPECT_EQ(read->size, 4u);
    EXPECT_EQ(BytesOf(read->bytes), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(registry.Root().ReadU32("").value_or(0), 0x01020304u);
}

// The view joins the access mask of every key the module opens or creates for the object.
TEST_F(OpenTest, ViewReachesTheModulesOpenMasks) {
    CreateSubKey(scratch_.key(), SIZE_NAME);
    struct Case {
        View view;
        uint64_t flags;
    };
    const Case cases[] = {
        {View::Default, 0},
        {View::Bits32, KEY_WOW64_32KEY},
        {View::Bits64, KEY_WOW64_64KEY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.view));
        interposer_->ResetCounts();
        {
            Registry registry = OpenScratch({.readOnly = false, .view = c.view});
            ASSERT_TRUE(registry);
            auto opened = registry.Root().Open(SIZE_NAME);
            EXPECT_TRUE(Succeeded(opened));
            auto created = registry.Root().Create("New");
            EXPECT_TRUE(Succeeded(created));
        }
        const std::vector<uint64_t> masks = OpenMasks(*interposer_);
        ASSERT_GE(masks.size(), 3u) << interposer_->LogText();
        for (uint64_t mask : masks) {
            EXPECT_EQ(mask & (KEY_WOW64_32KEY | KEY_WOW64_64KEY), c.flags) << std::hex << mask;
        }
        EXPECT_TRUE(KeyExists(scratch_.key(), "New"));
        RegDeleteKeyA(scratch_.key(), "New");
    }
}

// A zero inside the path would end it early and bind the object elsewhere: the API refuses it
// before the module sees it.
TEST_F(OpenTest, RootPathWithAZeroIsRefusedBeforeAnyRegistryCall) {
    const std::string paths[] = {
        scratch_.RootText() + std::string("\0Other", 6),
        std::string("hkcu\0", 5) + scratch_.path(),
        scratch_.RootText() + std::string(1, '\0'),
    };
    const size_t objects = host_.LiveObjects();
    for (const std::string& path : paths) {
        for (bool readOnly : {true, false}) {
            SCOPED_TRACE(readOnly);
            interposer_->ResetCounts();
            auto opened = Registry::Open(host_, path, {.readOnly = readOnly});
            EXPECT_TRUE(FailsWith(opened, ERR_BAD_PARAMETER, 0));
            EXPECT_EQ(interposer_->Calls("RegOpenKeyExA"), 0u);
            EXPECT_EQ(interposer_->Calls("RegCreateKeyExA"), 0u);
            EXPECT_EQ(host_.LiveObjects(), objects);
        }
    }
}

// LoadModule on a host of its own: the load's Windows error on failure; the module found
// beside the program by default.
TEST(LoadModuleTest, MissingDllFailsWithTheLoadsWindowsError) {
    tessel::Host host;
    auto missing = tessel::reg::LoadModule(host, ModulePath().parent_path() / "NO_SUCH_MODULE.dll");
    EXPECT_FALSE(missing.ok());
    EXPECT_LT(missing.status(), 0);
    EXPECT_EQ(missing.error().winError, static_cast<uint32_t>(ERROR_MOD_NOT_FOUND))
        << missing.error().Message();

    ScratchKey scratch;
    PutDword(scratch.key(), COUNTER, 5);
    ASSERT_TRUE(Succeeded(tessel::reg::LoadModule(host)));
    {
        auto registry = Registry::Open(host, scratch.RootText());
        ASSERT_TRUE(Succeeded(registry));
        EXPECT_EQ(registry->Root().ReadU32(COUNTER).value_or(0), 5u);
    }
    EXPECT_EQ(host.LiveObjects(), 1u);
}

}  // namespace
}  // namespace win32_reg::test
