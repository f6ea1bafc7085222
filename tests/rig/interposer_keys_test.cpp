// The Interposer's account of the key handles a module opens and closes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixture/rig_fixture.h"
#include "support/scratch_key.h"
#include "support/interposer.h"

namespace win32_reg::test {
namespace {

// Opened by the fixture, so through the Interposer.
HKEY OpenThroughModule(HKEY parent) {
    HKEY key = nullptr;
    EXPECT_EQ(RigOpenKey(parent, "child", KEY_READ, &key), ERROR_SUCCESS);
    return key;
}

// Opened by the test itself, which the Interposer does not see.
HKEY OpenOwn(HKEY parent) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(parent, "child", 0, KEY_READ, &key), ERROR_SUCCESS);
    return key;
}

// Succeeds when any one entry contains the text, so callers give a fragment of the message and not
// its whole wording. An empty list gives false.
bool Mentions(const std::vector<std::string>& errors, const std::string& text) {
    for (const std::string& error : errors) {
        if (error.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A scratch key with a sub-key "child", and an Interposer on the fixture.
class InterposerKeys : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a null
        // scratch key.
        ASSERT_NE(scratch_.key(), nullptr);
        // Made before the Interposer exists, so this setup work cannot show up in the counts the
        // tests check.
        CreateSubKey(scratch_.key(), "child");
        rig_.emplace(RigFixtureModule());
    }

    HKEY OpenChild() { return OpenThroughModule(scratch_.key()); }
    HKEY OpenOwnChild() { return OpenOwn(scratch_.key()); }
    Interposer& rig() { return *rig_; }

    ScratchKey scratch_;
    // Optional so that construction can wait for SetUp and a test can swap in a fresh one.
    // Declared after scratch_, it is destroyed first, while the scratch key still exists.
    std::optional<Interposer> rig_;
};

TEST_F(InterposerKeys, OpenedAndClosedIsBalanced) {
    HKEY opened = OpenChild();
    HKEY created = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RigCreateKey(scratch_.key(), "made", &created, &disposition), ERROR_SUCCESS);
    // The vectors are compared element by element, so this also fixes the order: handles are
    // listed as they were opened.
    EXPECT_EQ(rig().OpenKeys(), (std::vector<HKEY>{opened, created}));
    EXPECT_EQ(RigCloseKey(opened), ERROR_SUCCESS);
    EXPECT_EQ(RigCloseKey(created), ERROR_SUCCESS);

    // A handle value the system hands out again after a close is a new open.
    HKEY again = OpenChild();
    EXPECT_EQ(RigCloseKey(again), ERROR_SUCCESS);

    // A running total that closes do not lower: "child", "made" and "child" again make 3, though
    // nothing is open by now.
    EXPECT_EQ(rig().KeysOpened(), 3u);
    EXPECT_TRUE(rig().OpenKeys().empty());
    EXPECT_TRUE(rig().HandleErrors().empty());
    rig().ExpectBalanced();
}

TEST_F(InterposerKeys, SecondHandleToTheSameKeyIsItsOwn) {
    for (HKEY parent : {scratch_.key(), HKEY_CURRENT_USER}) {
        SCOPED_TRACE(parent == HKEY_CURRENT_USER ? "hive" : "key");
        HKEY self = nullptr;
        ASSERT_EQ(RigOpenKey(parent, "", KEY_READ, &self), ERROR_SUCCESS);
        // Exactly one handle in each pass: the second pass would find two if the close in the
        // first had not removed its entry.
        EXPECT_EQ(rig().OpenKeys(), (std::vector<HKEY>{self}));
        EXPECT_EQ(RigCloseKey(self), ERROR_SUCCESS);
    }
    rig().ExpectBalanced();
}

TEST_F(InterposerKeys, LeakIsReported) {
    HKEY leaked = OpenChild();
    EXPECT_EQ(rig().OpenKeys(), (std::vector<HKEY>{leaked}));
    // The macro wants exactly one non-fatal failure containing the text. Reporting a leak does not
    // clear it, so a second call can check another part of the message, the function that opened
    // the key.
    EXPECT_NONFATAL_FAILURE(rig().ExpectBalanced(), "still open");
    EXPECT_NONFATAL_FAILURE(rig().ExpectBalanced(), "RegOpenKeyExA(");

    // Takes the handle off the account first, because the direct RegCloseKey below goes unseen by
    // the Interposer. Without this the last ExpectBalanced would still report the leak.
    rig().Release(leaked);
    RegCloseKey(leaked);
    EXPECT_TRUE(rig().HandleErrors().empty());
    rig().ExpectBalanced();
}

TEST_F(InterposerKeys, FailedOpensRecordNothing) {
    HKEY missing = nullptr;
    EXPECT_EQ(RigOpenKey(scratch_.key(), "missing", KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    // The 1 counts from this request: the open of "missing" has already happened, and it is the
    // next open that gets refused.
    rig().FailCall("RegOpenKeyExA", 1, ERROR_ACCESS_DENIED);
    HKEY refused = nullptr;
    EXPECT_EQ(RigOpenKey(scratch_.key(), "child", KEY_READ, &refused), ERROR_ACCESS_DENIED);
    EXPECT_EQ(rig().KeysOpened(), 0u);
    rig().ExpectBalanced();
}

TEST_F(InterposerKeys, BadClosesAreReported) {
    struct Case {
        const char* label;
        // A function and not a ready handle, so that each key is opened inside the loop, once that
        // case's Interposer is in place.
        HKEY (*key)(HKEY scratch);
        const char* error;
    };
    const Case cases[] = {
        {"closed twice",
         [](HKEY scratch) {
             // The first of the two closes happens here; the loop makes the second on the returned
             // handle.
             HKEY key = OpenThroughModule(scratch);
             EXPECT_EQ(RigCloseKey(key), ERROR_SUCCESS);
             return key;
         },
         "closed already"},
        {"the test's own key", [](HKEY scratch) { return OpenOwn(scratch); },
         "not opened by the module"},
        {"a predefined hive", [](HKEY) { return HKEY_CURRENT_USER; },
         "RegCloseKey(HKCU): a predefined hive"},
        {"a null key", [](HKEY) { return HKEY{}; }, "not opened by the module"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts with an empty account, which is what lets the size checks below expect
        // exactly one error.
        rig_.reset();
        rig_.emplace(RigFixtureModule());
        HKEY key = c.key(scratch_.key());
        RigCloseKey(key);
        EXPECT_EQ(rig().HandleErrors().size(), 1u);
        EXPECT_TRUE(Mentions(rig().HandleErrors(), c.error))
            << testing::PrintToString(rig().HandleErrors());
        // Reports the error but leaves it in the list, since TakeHandleErrors still returns it
        // afterwards.
        EXPECT_NONFATAL_FAILURE(rig().ExpectBalanced(), c.error);
        EXPECT_EQ(rig().TakeHandleErrors().size(), 1u);
        EXPECT_TRUE(rig().HandleErrors().empty()) << "taken errors are forgotten";
    }
}

TEST_F(InterposerKeys, AdoptedKeyMayBeClosedByTheModule) {
    HKEY own = OpenOwnChild();
    rig().Adopt(own);
    EXPECT_EQ(rig().OpenKeys(), (std::vector<HKEY>{own}));
    EXPECT_EQ(RigCloseKey(own), ERROR_SUCCESS);
    // An adopted key is listed as open but is not counted as opened by the module.
    EXPECT_EQ(rig().KeysOpened(), 0u);
    rig().ExpectBalanced();
}

TEST_F(InterposerKeys, AdoptedKeyLeftOpenIsReported) {
    HKEY own = OpenOwnChild();
    rig().Adopt(own);
    EXPECT_NONFATAL_FAILURE(rig().ExpectBalanced(), "adopted by the test");
    rig().Release(own);
    RegCloseKey(own);
    rig().ExpectBalanced();
}

TEST_F(InterposerKeys, ReleaseOfAKeyThatIsNotOpenIsATestFailure) {
    HKEY own = OpenOwnChild();
    // The key was opened by the test and never adopted, so the account has no entry to release.
    EXPECT_NONFATAL_FAILURE(rig().Release(own), "not open");
    RegCloseKey(own);
}

TEST_F(InterposerKeys, FailedCloseLeavesTheKeyOpen) {
    HKEY key = OpenChild();
    rig().FailCall("RegCloseKey", 1, ERROR_INVALID_HANDLE);
    EXPECT_EQ(RigCloseKey(key), ERROR_INVALID_HANDLE);
    // The account follows the result of the close: a refused one keeps the entry and is not a
    // handle error. Just one call was set to fail, so the retry below goes through.
    EXPECT_EQ(rig().OpenKeys(), (std::vector<HKEY>{key}));
    EXPECT_TRUE(rig().HandleErrors().empty());
    EXPECT_EQ(RigCloseKey(key), ERROR_SUCCESS);
    rig().ExpectBalanced();
}

}  // namespace
}  // namespace win32_reg::test
