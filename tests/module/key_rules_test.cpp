// The rules every method applies to keys (which key a handle stands for, which view bits
// join the access mask) and the mapping of Windows errors, seen through the methods that
// take a key.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;
using tessel::Status;

// Tests here tell a refusal made inside the module from an answer given by the registry by looking
// at the calls the interposer recorded. A test that counts calls therefore resets the counts after
// the set-up, right before the step it measures.
class KeyRulesTest : public LoadedModuleTest {
  protected:
    // A ready object whose root key is the scratch key, which holds two sub-keys and one
    // value.
    RegistryObject ReadyOnScratch() {
        CreateSubKey(scratch_.key(), "one");
        CreateSubKey(scratch_.key(), "two");
        // The size is 2 because REG_SZ data is stored with its terminating null.
        RegSetValueExA(scratch_.key(), "value", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
        return ReadyObject(host_, scratch_.RootText());
    }

    ScratchKey scratch_;
};

TEST_F(KeyRulesTest, NullStandsForTheRootKey) {
    RegistryObject registry = ReadyOnScratch();
    // The start values differ from the expected 2 and 1, so a method that reported success without
    // writing its result would be caught.
    uint32_t keys = 0xdeadbeef;
    uint32_t values = 0xdeadbeef;
    EXPECT_EQ(registry.GetKeyCount(&keys, nullptr), 0);
    EXPECT_EQ(registry.GetValueCount(&values, nullptr), 0);
    EXPECT_EQ(keys, 2u);
    EXPECT_EQ(values, 1u);
}

// On 64-bit Windows the predefined hive handles are sign-extended: HKEY_CURRENT_USER is
// 0xFFFFFFFF80000001. The loop passes the same low 32 bits with zeros above, 0x0000000080000001,
// which an object with a root key answers with "not found" for each of the seven numbers.
TEST_F(KeyRulesTest, ZeroExtendedHiveNumbersAreRefusedBeforeAnyRegistryCall) {
    RegistryObject registry = ReadyOnScratch();
    for (uint64_t hive = 0x80000000u; hive <= 0x80000006u; ++hive) {
        SCOPED_TRACE(std::to_string(hive));
        // Reset in each round, so the zero counts below speak for this hive number alone.
        interposer_->ResetCounts();
        uint32_t count = 0xdeadbeef;
        EXPECT_EQ(registry.GetKeyCount(&count, KeyValue(hive)), ERR_KEY_NOT_FOUND);
        EXPECT_EQ(registry.GetValueCount(&count, KeyValue(hive)), ERR_KEY_NOT_FOUND);
        EXPECT_EQ(registry.CloseKey(KeyValue(hive)), ERR_KEY_NOT_FOUND);
        EXPECT_EQ(count, 0xdeadbeefu) << "the count is left untouched";
        EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyA"), 0u);
        EXPECT_EQ(interposer_->Calls("RegCloseKey"), 0u);
        // The refusal comes from the module and not from Windows, so there is no Windows error to
        // report.
        EXPECT_EQ(registry.LastWinError().value, 0u);
    }
}

// The sign-extended form lies far above 0x80000006 as a 64-bit number, so the refusal does not
// apply. The count is compared with a direct query of the live hive, and the log then shows that
// the handle arrived unaltered.
TEST_F(KeyRulesTest, SignExtendedHiveHandlesPassThrough) {
    RegistryObject registry = ReadyOnScratch();
    uint32_t count = 0xdeadbeef;
    EXPECT_EQ(registry.GetKeyCount(&count, HKEY_CURRENT_USER), 0);
    EXPECT_EQ(count, SubKeyCount(HKEY_CURRENT_USER));
    ASSERT_EQ(interposer_->Log().back().function, "RegQueryInfoKeyA");
    EXPECT_EQ(interposer_->Log().back().key, HKEY_CURRENT_USER);
}

TEST_F(KeyRulesTest, NumbersJustOutsideTheRefusedRangeReachTheRegistry) {
    RegistryObject registry = ReadyOnScratch();
    // One below 0x80000000 and one above 0x80000006. The unsigned literals widen with zeros, so
    // the upper one is not a sign-extended handle. The status separates the two paths: a refusal
    // would give ERR_KEY_NOT_FOUND, while the registry's invalid-handle error becomes
    // ERR_UNEXPECTED.
    for (uint64_t value : {0x7FFFFFFFu, 0x80000007u}) {
        interposer_->ResetCounts();
        uint32_t count = 0;
        EXPECT_EQ(registry.GetKeyCount(&count, KeyValue(value)), ERR_UNEXPECTED);
        EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyA"), 1u);
        EXPECT_EQ(registry.LastWinError().value, static_cast<uint32_t>(ERROR_INVALID_HANDLE));
    }
}

TEST_F(KeyRulesTest, WithoutRootKeyEveryKeyIsPassedOnUnchanged) {
    // Created without a root path, so there is no root key for null to stand for, and the registry
    // itself rejects the null handle.
    auto [status, registry] = RegistryObject::Create(host_);
    ASSERT_EQ(status, 0);
    uint32_t count = 0xdeadbeef;
    EXPECT_EQ(registry.GetKeyCount(&count, nullptr), ERR_UNEXPECTED);
    EXPECT_EQ(interposer_->Log().back().key, nullptr);
    EXPECT_EQ(registry.LastWinError().value, static_cast<uint32_t>(ERROR_INVALID_HANDLE));

    // No refusal without a root key: the number goes to the registry as it is.
    interposer_->ResetCounts();
    // The status is ignored on purpose: what matters is that the call was made, with the number
    // unchanged.
    registry.GetKeyCount(&count, KeyValue(0x80000001u));
    EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyA"), 1u);
    EXPECT_EQ(interposer_->Log().back().key, KeyValue(0x80000001u));

    // A handle opened outside the object is accepted too. The scratch key is still empty here
    // because ReadyOnScratch was not used, hence 0.
    EXPECT_EQ(registry.GetKeyCount(&count, scratch_.key()), 0);
    EXPECT_EQ(count, 0u);
}

TEST_F(KeyRulesTest, ClosingTheRootThroughANullKeyIsRefusedAndTheRootStaysUsable) {
    RegistryObject registry = ReadyOnScratch();
    interposer_->ResetCounts();
    // Null would resolve to the root handle, and closing that would leave the object with a dead
    // root. The count of 2 through a null key below proves that the root is still open.
    EXPECT_EQ(registry.CloseKey(nullptr), ERR_BAD_PARAMETER);
    EXPECT_EQ(interposer_->Calls("RegCloseKey"), 0u);
    uint32_t count = 0;
    EXPECT_EQ(registry.GetKeyCount(&count, nullptr), 0);
    EXPECT_EQ(count, 2u);
}

TEST_F(KeyRulesTest, WindowsErrorsMapToStatuses) {
    RegistryObject registry = ReadyOnScratch();
    struct Case {
        LONG winError;
        Status status;
    };
    // The last three rows show the fallback for errors without a status of their own. The two
    // memory errors differ: ERROR_NOT_ENOUGH_MEMORY becomes ERR_NO_MEMORY, but ERROR_OUTOFMEMORY
    // falls through to ERR_UNEXPECTED.
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, ERR_KEY_NOT_FOUND}, {ERROR_BAD_PATHNAME, ERR_KEY_NOT_FOUND},
        {ERROR_NO_MORE_ITEMS, ERR_KEY_NOT_FOUND},  {ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED},
        {ERROR_NOT_ENOUGH_MEMORY, ERR_NO_MEMORY},  {ERROR_INVALID_PARAMETER, ERR_BAD_PARAMETER},
        {ERROR_MORE_DATA, ERR_BUFFER_TOO_SMALL},   {ERROR_INVALID_FUNCTION, ERR_UNEXPECTED},
        {ERROR_INVALID_HANDLE, ERR_UNEXPECTED},    {ERROR_OUTOFMEMORY, ERR_UNEXPECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Windows error " + std::to_string(c.winError));
        // The 1 means the next call from here on, not the first of the test: each round arranges
        // its failure again without resetting the counts. A failure is used up once it has
        // happened, so the query after the loop succeeds.
        interposer_->FailCall("RegQueryInfoKeyA", 1, c.winError);
        uint32_t count = 0xdeadbeef;
        EXPECT_EQ(registry.GetKeyCount(&count, nullptr), c.status);
        EXPECT_EQ(registry.LastWinError().value, static_cast<uint32_t>(c.winError));
        EXPECT_EQ(count, 0xdeadbeefu);
    }
    uint32_t count = 0;
    EXPECT_EQ(registry.GetKeyCount(&count, nullptr), 0);
    EXPECT_EQ(registry.LastWinError().value, 0u) << "each method starts from 0";
}

// The view bits that join the access mask of every open, by the platform level the host
// reports at load and the two view properties.
struct ViewCase {
    const char* name;
    // Empty when the host reports no level at all, which is a different case from level 0.
    std::optional<uint32_t> platformLevel;
    bool key32;
    bool key64;
    uint64_t bits;
    friend void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }
};

// Built on ModuleTest and not on LoadedModuleTest, because the platform level must be set before
// the module loads.
class ViewFlagsTest : public ModuleTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(ViewFlagsTest, JoinTheAccessMaskOfEveryOpen) {
    const ViewCase& c = GetParam();
    probe_.SetPlatformLevel(c.platformLevel);
    interposer_->SetWow64(true);
    ASSERT_EQ(Start(), 0);

    ScratchKey scratch;
    auto [status, registry] = RegistryObject::Create(host_);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(registry.SetWow64Key32(c.key32), 0);
    ASSERT_EQ(registry.SetWow64Key64(c.key64), 0);
    ASSERT_EQ(registry.SetRootPoint(scratch.RootText()), 0);
    registry.Ready();  // the views may hide the key; only the masks matter here

    const std::vector<uint64_t> masks = OpenMasks(*interposer_, false);
    // The user hive (full access) and the root key (read-only object).
    EXPECT_EQ(masks, (std::vector<uint64_t>{KEY_ALL_ACCESS | c.bits, KEY_READ | c.bits}));
}

INSTANTIATE_TEST_SUITE_P(
    Levels, ViewFlagsTest,
    ::testing::Values(ViewCase{"Level4Both", 4, true, true, 0x300},
                      ViewCase{"Level4Only32", 4, true, false, 0x200},
                      ViewCase{"Level4Only64", 4, false, true, 0x100},
                      ViewCase{"Level4None", 4, false, false, 0},
                      ViewCase{"Level7Both", 7, true, true, 0x300},
                      ViewCase{"Level3Both", 3, true, true, 0},
                      ViewCase{"Level0Both", 0, true, true, 0},
                      ViewCase{"NoPlatformLevel", std::nullopt, true, true, 0}),
    [](const ::testing::TestParamInfo<ViewCase>& test) { return test.param.name; });

}  // namespace
}  // namespace win32_reg::test
