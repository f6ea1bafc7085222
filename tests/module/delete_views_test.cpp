// Deletions in one registry view leave the other view's key alone. A key of the same path
// exists in both views of HKEY_LOCAL_MACHINE\Software; an object with view bits names one of
// them, and the walk opens it, empties it and deletes it in that view. The registry resolves
// the view only where a path starts at a hive (below an open key the key's own view holds),
// so the deletion must name the view as the walk's open did.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "frame/status.h"
#include "support/delete_fixture.h"
#include "support/machine_key.h"
#include "support/reg_tool.h"
#include "support/value_fixture.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;
using tessel::Status;

// The key in both views: the 64-bit one holds a value, the 32-bit one a sub-key with a value.
void MakeBothViews(const MachineKey& machine) {
    HKEY key = nullptr;
    const std::string narrow = machine.path();
    const std::wstring path(narrow.begin(), narrow.end());
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD word = 64;
    ASSERT_EQ(RegSetValueExW(key, L"v64", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word),
                             sizeof word),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    AddKey(key, "sub32");
    RegCloseKey(key);
}

// What the key holds in one view, read with the wide API; "gone" when it is not there.
Contents InView(const MachineKey& machine, REGSAM view) {
    RegKey key = machine.Open(machine.path(), view);
    return key ? ContentsOf(key.get()) : Contents{"gone"};
}

// Wine's reg as a second opinion: whether the key is there in the view (/reg:32, /reg:64) and
// what it lists.
RegToolResult RegQuery(const MachineKey& machine, const char* view) {
    return RunRegTool("query \"HKLM\\" + machine.path() + "\" /s " + view);
}

const Contents SIXTY_FOUR = {":v64"};
const Contents THIRTY_TWO = {"sub32", "sub32:x", "sub32:y"};
const Contents GONE = {"gone"};

struct ViewCase {
    const char* name;
    uint32_t view;       // the object's view bits
    bool rootIsTheHive;  // the root key is HKEY_LOCAL_MACHINE, the name its path below it
    bool hideDeleteEx;   // advapi32 hands out no RegDeleteKeyExW
    Status status;
    uint32_t lastWinError;
    Contents left64, left32;
    friend void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }
};

class DeleteViewsTest : public Wow64DeleteTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(DeleteViewsTest, TheObjectsViewGoesAndTheOtherViewsKeyStaysWhole) {
    const ViewCase& c = GetParam();
    MachineKey machine("Win32RegDeleteViews.");
    MakeBothViews(machine);
    ASSERT_EQ(InView(machine, KEY_WOW64_64KEY), SIXTY_FOUR);
    ASSERT_EQ(InView(machine, KEY_WOW64_32KEY), THIRTY_TWO);
    // A 64-bit process, outside WOW64, at a platform level that makes the view bits usable.
    StartAs(false);
    if (c.hideDeleteEx) {
        interposer_->HideProcedure("RegDeleteKeyExW");
    }
    auto [created, registry] = RegistryObject::Create(host_);
    ASSERT_EQ(created, 0);
    ASSERT_EQ(registry.SetReadOnly(false), 0);
    ASSERT_EQ(registry.SetWow64Key32((c.view & KEY_WOW64_32KEY) != 0), 0);
    ASSERT_EQ(registry.SetWow64Key64((c.view & KEY_WOW64_64KEY) != 0), 0);
    HKEY parent = HKEY_LOCAL_MACHINE;
    if (c.rootIsTheHive) {
        EXPECT_EQ(registry.SetRootKey(HKEY_LOCAL_MACHINE, 0), ERR_UNEXPECTED) << "no name";
        parent = nullptr;
    }
    interposer_->ResetCounts();

    EXPECT_EQ(registry.DeleteKey(parent, machine.path().c_str()), c.status);
    EXPECT_EQ(registry.LastWinError().value, c.lastWinError);
    EXPECT_EQ(InView(machine, KEY_WOW64_64KEY), c.left64);
    EXPECT_EQ(InView(machine, KEY_WOW64_32KEY), c.left32);
    for (const CallRecord& call : CallsOf(*interposer_, "RegOpenKeyExW")) {
        EXPECT_EQ(call.detail, KEY_ALL_ACCESS | c.view) << Describe(call);
    }
    EXPECT_EQ(interposer_->Calls("RegDeleteKeyW"), 0u) << "no deletion without the view";

    const RegToolResult view64 = RegQuery(machine, "/reg:64");
    const RegToolResult view32 = RegQuery(machine, "/reg:32");
    EXPECT_EQ(view64.exitCode == 0, c.left64 != GONE) << view64.output;
    EXPECT_EQ(view32.exitCode == 0, c.left32 != GONE) << view32.output;
    if (c.left64 != GONE) {
        EXPECT_NE(view64.output.find("v64"), std::string::npos) << view64.output;
    }
    if (c.left32 != GONE) {
        EXPECT_NE(view32.output.find("sub32"), std::string::npos) << view32.output;
    }
    registry.Close();
    EXPECT_TRUE(interposer_->OpenKeys().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Views, DeleteViewsTest,
    ::testing::Values(
        ViewCase{"ThirtyTwoBit", KEY_WOW64_32KEY, false, false, 0, 0, SIXTY_FOUR, GONE},
        ViewCase{"SixtyFourBit", KEY_WOW64_64KEY, false, false, 0, 0, GONE, THIRTY_TWO},
        ViewCase{"ThirtyTwoBitBelowAHiveRoot", KEY_WOW64_32KEY, true, false, 0, 0, SIXTY_FOUR,
                 GONE},
        // The 32-bit key's sub-key is refused first, which keeps the key itself: nothing goes.
        ViewCase{"ThirtyTwoBitWithoutRegDeleteKeyExW", KEY_WOW64_32KEY, false, true, ERR_UNEXPECTED,
                 ERROR_PROC_NOT_FOUND, SIXTY_FOUR, THIRTY_TWO},
        ViewCase{"SixtyFourBitWithoutRegDeleteKeyExW", KEY_WOW64_64KEY, false, true, ERR_UNEXPECTED,
                 ERROR_PROC_NOT_FOUND, SIXTY_FOUR, THIRTY_TWO}),
    [](const ::testing::TestParamInfo<ViewCase>& test) { return test.param.name; });

}  // namespace
}  // namespace win32_reg::test
