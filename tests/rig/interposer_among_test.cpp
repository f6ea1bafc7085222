// Interposer::FailNthAmong on the fixture DLL: the calls of several functions are counted
// together, and the nth of them fails wherever it falls.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "fixture/rig_fixture.h"
#include "support/interposer.h"
#include "support/scratch_key.h"

namespace win32_reg::test {
namespace {

// Drives an Interposer that counts the calls of a chosen group of functions as one sequence and
// fails the nth of them. The fixture makes a scratch key with one sub-key, and Round sends an
// open, a count and an enumeration through the DLL, so with the open and the count as group each
// round moves the sequence on by two. Tests arm the group, run calls, then compare results, the
// group's count and the record of the failed call. Out-parameters are filled with a marker
// beforehand, to show that a failed call left them alone.
const HKEY sentinelKey = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0xdeadbeef));
constexpr DWORD sentinel = 0xdeadbeef;

// A key with one sub-key "child".
class InterposerAmong : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running without a key.
        ASSERT_NE(scratch_.key(), nullptr);
        CreateSubKey(scratch_.key(), "child");
    }

    HKEY key() const { return scratch_.key(); }

    // One round of three calls: an open of "child" (closed again by the test), a sub-key
    // count and an enumeration. Returns the three results.
    std::array<LONG, 3> Round(Interposer& rig, HKEY* opened, DWORD* count) {
        *opened = sentinelKey;
        LONG open = RigOpenKey(key(), "child", KEY_READ, opened);
        if (open == ERROR_SUCCESS) {
            // Release takes the key off the rig's list of open keys. The close that follows is
            // this program's own call, which the rig does not see, so without Release the key
            // would still be listed as open.
            rig.Release(*opened);
            RegCloseKey(*opened);
        }
        *count = sentinel;
        LONG counted = RigCountSubKeys(key(), count);
        char name[16] = "xxxx";
        DWORD size = sizeof name;
        LONG enumerated = RigEnumKey(key(), 0, name, &size);
        // The count and the enumeration run even when the open failed, so a round makes the same
        // number of calls in each case.
        return {open, counted, enumerated};
    }

    ScratchKey scratch_;
};

constexpr std::array<std::string_view, 2> openAndCount = {"RegOpenKeyExA", "RegQueryInfoKeyA"};

TEST_F(InterposerAmong, FailsTheNthCallOfTheGroupWhereverItFalls) {
    struct Case {
        // Counted from 1 across both rounds.
        uint32_t nth;
        std::array<LONG, 3> first;   // results of the first round
        std::array<LONG, 3> second;  // and of the second
        std::string_view failed;     // the function of the failed call
    };
    // Per round two calls of the group (the open, the count); the enumeration is not one.
    const Case cases[] = {
        {1, {ERROR_ACCESS_DENIED, 0, 0}, {0, 0, 0}, "RegOpenKeyExA"},
        {2, {0, ERROR_ACCESS_DENIED, 0}, {0, 0, 0}, "RegQueryInfoKeyA"},
        {3, {0, 0, 0}, {ERROR_ACCESS_DENIED, 0, 0}, "RegOpenKeyExA"},
        {4, {0, 0, 0}, {0, ERROR_ACCESS_DENIED, 0}, "RegQueryInfoKeyA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "nth " << c.nth);
        // A fresh Interposer per case starts with no counts. It is destroyed at the end of the
        // iteration, before the next one is made, as two may not be active together.
        Interposer rig(RigFixtureModule());
        rig.FailNthAmong(openAndCount, c.nth, ERROR_ACCESS_DENIED);
        EXPECT_EQ(rig.CallsAmong(), 0u);
        EXPECT_FALSE(rig.FailedAmong().has_value());

        HKEY opened = nullptr;
        DWORD count = 0;
        // For nth 3 the first round uses up calls 1 and 2 and succeeds throughout; the open of the
        // second round is call 3 and fails.
        EXPECT_EQ(Round(rig, &opened, &count), c.first);
        if (c.first[0] != ERROR_SUCCESS) {
            EXPECT_EQ(opened, sentinelKey) << "a failed call leaves its out-parameters";
        }
        if (c.first[1] != ERROR_SUCCESS) {
            EXPECT_EQ(count, sentinel);
        } else {
            // The one sub-key is "child"; a count that got through must report it.
            EXPECT_EQ(count, 1u);
        }
        EXPECT_EQ(Round(rig, &opened, &count), c.second);
        // Two rounds of two group calls make four, the failed one included. The two enumerations
        // are counted under their own name, not in the group.
        EXPECT_EQ(rig.CallsAmong(), 4u);
        EXPECT_EQ(rig.Calls("RegEnumKeyExA"), 2u);

        const std::optional<CallRecord> failed = rig.FailedAmong();
        ASSERT_TRUE(failed.has_value());
        EXPECT_EQ(failed->function, c.failed);
        EXPECT_TRUE(failed->injected);
        EXPECT_EQ(failed->result, ERROR_ACCESS_DENIED);
        // Summing over the whole log shows that no second call was failed, which the single record
        // above cannot show.
        size_t injected = 0;
        for (const CallRecord& call : rig.Log()) {
            injected += call.injected ? 1 : 0;
        }
        EXPECT_EQ(injected, 1u) << rig.LogText();
        EXPECT_TRUE(rig.OpenKeys().empty());
        EXPECT_TRUE(rig.HandleErrors().empty());
    }
}

TEST_F(InterposerAmong, ANthBeyondTheCallsMadeFailsNothing) {
    Interposer rig(RigFixtureModule());
    // Two rounds make four group calls, so a fifth never comes and the failure stays pending.
    rig.FailNthAmong(openAndCount, 5, ERROR_OUTOFMEMORY);
    HKEY opened = nullptr;
    DWORD count = 0;
    EXPECT_EQ(Round(rig, &opened, &count), (std::array<LONG, 3>{0, 0, 0}));
    EXPECT_EQ(Round(rig, &opened, &count), (std::array<LONG, 3>{0, 0, 0}));
    EXPECT_EQ(rig.CallsAmong(), 4u);
    EXPECT_FALSE(rig.FailedAmong().has_value());
}

TEST_F(InterposerAmong, StopEndsTheCountAndTheFailure) {
    Interposer rig(RigFixtureModule());
    rig.FailNthAmong(openAndCount, 2, ERROR_ACCESS_DENIED);
    HKEY opened = nullptr;
    EXPECT_EQ(RigOpenKey(key(), "child", KEY_READ, &opened), ERROR_SUCCESS);
    rig.Release(opened);
    RegCloseKey(opened);
    // Stops after call 1, just before the call that would have failed. The count below then
    // succeeds and is not added to the group, which stays at 1.
    rig.StopFailingAmong();
    DWORD count = sentinel;
    EXPECT_EQ(RigCountSubKeys(key(), &count), ERROR_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(rig.CallsAmong(), 1u);
    EXPECT_FALSE(rig.FailedAmong().has_value());
}

TEST_F(InterposerAmong, ANewGroupReplacesTheOldOne) {
    Interposer rig(RigFixtureModule());
    rig.FailNthAmong(openAndCount, 1, ERROR_ACCESS_DENIED);
    const std::array<std::string_view, 1> enumeration = {"RegEnumKeyExA"};
    // Arming again drops the first group before any call was made, so the open succeeds, and
    // counting starts anew with the enumeration as call 1.
    rig.FailNthAmong(enumeration, 1, ERROR_NO_MORE_ITEMS);
    HKEY opened = nullptr;
    DWORD count = 0;
    EXPECT_EQ(Round(rig, &opened, &count), (std::array<LONG, 3>{0, 0, ERROR_NO_MORE_ITEMS}));
    EXPECT_EQ(rig.CallsAmong(), 1u);
    ASSERT_TRUE(rig.FailedAmong().has_value());
    EXPECT_EQ(rig.FailedAmong()->function, "RegEnumKeyExA");
}

// A scheduled failure of one function keeps its own code when the group's nth lands on it.
TEST_F(InterposerAmong, AFailCallOfTheSameCallComesFirst) {
    Interposer rig(RigFixtureModule());
    // The first RegQueryInfoKeyA is also the second call of the group, after the open, so both
    // schedules land on the same call.
    rig.FailCall("RegQueryInfoKeyA", 1, ERROR_INVALID_HANDLE);
    rig.FailNthAmong(openAndCount, 2, ERROR_ACCESS_DENIED);
    HKEY opened = nullptr;
    DWORD count = 0;
    EXPECT_EQ(Round(rig, &opened, &count), (std::array<LONG, 3>{0, ERROR_INVALID_HANDLE, 0}));
    ASSERT_TRUE(rig.FailedAmong().has_value());
    // The group still records the call as its failure, but with the code that FailCall set.
    EXPECT_EQ(rig.FailedAmong()->result, ERROR_INVALID_HANDLE);
}

// The 18 advapi32 imports, ANSI and wide forms, and the two stand-ins of RegDeleteKeyEx.
TEST_F(InterposerAmong, TheRegistryFunctionsAreTheAdvapiImportsAndTheStandIns) {
    Interposer rig(RigFixtureModule());
    const std::span<const std::string_view> functions = Interposer::RegistryFunctions();
    EXPECT_EQ(functions.size(), 20u);
    for (std::string_view function : functions) {
        EXPECT_TRUE(function.starts_with("Reg")) << function;
        EXPECT_TRUE(rig.Intercepts(function)) << function;
        // A name listed twice would still pass the size check if another were absent, so each must
        // occur once.
        EXPECT_EQ(std::count(functions.begin(), functions.end(), function), 1) << function;
    }
    for (std::string_view wide :
         {"RegOpenKeyExW", "RegQueryInfoKeyW", "RegEnumKeyExW", "RegEnumValueW", "RegQueryValueExW",
          "RegSetValueExW", "RegDeleteKeyW", "RegDeleteValueW", "RegDeleteKeyExW"}) {
        EXPECT_EQ(std::count(functions.begin(), functions.end(), wide), 1) << wide;
    }
    EXPECT_EQ(std::count(functions.begin(), functions.end(), "RegDeleteKeyExA"), 1);
    // The rig intercepts ZwQueryKey too, but it is not part of this list.
    EXPECT_EQ(std::count(functions.begin(), functions.end(), "ZwQueryKey"), 0);
    // Every one of them can be failed through the group, the wide ones and the stand-ins too.
    rig.FailNthAmong(functions, 1, ERROR_ACCESS_DENIED);
    HKEY opened = sentinelKey;
    EXPECT_EQ(RigOpenKey(key(), "child", KEY_READ, &opened), ERROR_ACCESS_DENIED);
    EXPECT_EQ(opened, sentinelKey);
    // The open was call 1 and took the failure. These deletes are calls 2 and 3, which reach the
    // registry and fail there because the key does not exist.
    EXPECT_EQ(RigDeleteKeyEx(key(), "no such key", 0), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RigDeleteKeyExW(key(), L"no such key", 0), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(rig.CallsAmong(), 3u);
    rig.FailNthAmong(functions, 2, ERROR_ACCESS_DENIED);
    EXPECT_EQ(RigOpenKeyW(key(), L"child", KEY_READ, &opened), ERROR_SUCCESS);
    // Arming again restarted the count: the wide open is call 1 and this delete is call 2.
    EXPECT_EQ(RigDeleteKeyExW(key(), L"child", 0), ERROR_ACCESS_DENIED);
    // The injected failure kept the delete from the registry, so the sub-key is still there.
    EXPECT_TRUE(KeyExists(key(), "child"));
    ASSERT_TRUE(rig.FailedAmong().has_value());
    EXPECT_EQ(rig.FailedAmong()->function, "RegDeleteKeyExW");
    EXPECT_EQ(RigCloseKey(opened), ERROR_SUCCESS);
}

TEST_F(InterposerAmong, RefusesFunctionsThatCannotFail) {
    Interposer rig(RigFixtureModule());
    const std::array<std::string_view, 2> withVersion = {"RegOpenKeyExA", "GetVersion"};
    // The return value of GetVersion is the version itself, with no room for an error code. One
    // unsuitable name refuses the whole group, even beside RegOpenKeyExA.
    EXPECT_NONFATAL_FAILURE(rig.FailNthAmong(withVersion, 1, ERROR_ACCESS_DENIED),
                            "GetVersion cannot be made to fail");
    EXPECT_NONFATAL_FAILURE(rig.FailNthAmong(openAndCount, 0, ERROR_ACCESS_DENIED),
                            "counts calls from 1");
    // Neither armed anything.
    HKEY opened = sentinelKey;
    EXPECT_EQ(RigOpenKey(key(), "child", KEY_READ, &opened), ERROR_SUCCESS);
    rig.Release(opened);
    RegCloseKey(opened);
    // With no group armed, the open above is not counted as a group call.
    EXPECT_EQ(rig.CallsAmong(), 0u);
}

}  // namespace
}  // namespace win32_reg::test
