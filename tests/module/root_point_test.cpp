// The root path property: how texts are parsed and recorded, what the getter renders, and
// the current user's hives found through the host's token.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
#include "support/process_user.h"
#include "support/reg_tool.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;
using tessel::Status;
using tessel::testing::HostProbe;

class RootPointTest : public LoadedModuleTest {
  protected:
    void SetUp() override {
        // The base goes first because Create needs the host_ it provides.
        LoadedModuleTest::SetUp();
        auto [status, registry] = RegistryObject::Create(host_);
        ASSERT_EQ(status, 0);
        registry_ = std::move(registry);
    }
    void TearDown() override {
        // Closed by hand because the member's destructor would run after the base's TearDown, when
        // the object should already be gone.
        registry_.Close();
        LoadedModuleTest::TearDown();
    }

    // Sets the text through the property with its terminating zero; returns the status and
    // what the setter reported.
    std::pair<Status, uint32_t> Set(const std::string& text) {
        uint32_t count = UNTOUCHED;
        Status status = registry_.SetProperty(PROP_ROOT_POINT, text.c_str(),
                                              static_cast<uint32_t>(text.size() + 1), &count);
        return {status, count};
    }
    std::string Get() {
        auto [status, text] = registry_.RootPoint();
        EXPECT_EQ(status, 0);
        return text;
    }
    std::vector<std::string> Lines(uint32_t level) { return TraceTexts(probe_, level); }

    RegistryObject registry_;
};

struct SpellingCase {
    const char* text;
    const char* recorded;  // as the getter renders it
    uint32_t taken;        // the setter's out size
};

TEST_F(RootPointTest, HiveSpellingsAndSeparatorsRecordTheSamePath) {
    // taken counts what is left after the hive name, the separator and one trailing backslash.
    // "hklm\\Software\\X\\" leaves "Software\\X", 10 characters, while "hklm\\A\\\\" loses one of
    // its two final backslashes and leaves "A\\", 2. No separator is needed after a short name, so
    // "hkuser" splits into hku and "ser". A leading backslash without a hive name means hklm.
    const SpellingCase cases[] = {
        {"HKLM\\Software\\X", "hklm\\Software\\X", 10},
        {"hklm\\Software\\X", "hklm\\Software\\X", 10},
        {"\\HKEY_LOCAL_MACHINE\\Software\\X", "hklm\\Software\\X", 10},
        {"\\Software\\X", "hklm\\Software\\X", 10},
        {"hkey_local_machine\\Software\\X", "hklm\\Software\\X", 10},
        {"hkuser", "hku\\ser", 3},
        {"hklmSoftware", "hklm\\Software", 8},
        {"hklm\\Software\\X\\", "hklm\\Software\\X", 10},
        {"hklm\\A\\\\", "hklm\\A\\", 2},
        {"HKEY_USERS\\.DEFAULT", "hku\\.DEFAULT", 8},
        {"HKEY_CURRENT_CONFIG\\System", "hkcc\\System", 6},
        {"hkpd\\P", "hkpd\\P", 1},
        {"HKEY_DYN_DATA\\D", "hkdd\\D", 1},
        {"HKEY_PERFORMANCE_DATA\\Q", "hkpd\\Q", 1},
    };
    // The cases share one object, so they also show that a text naming a hive replaces the
    // previous path instead of extending it.
    for (const SpellingCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto [status, taken] = Set(c.text);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(Get(), c.recorded);
    }
    EXPECT_EQ(interposer_->KeysOpened(), 0u) << "the setter opens no key";
}

// Each text has nothing left once hive name and separators are taken off. It must be refused
// before the recorded path is touched, which is why the kept path is read back after every
// attempt.
TEST_F(RootPointTest, TextsNamingNoKeyAreRefusedAndChangeNothing) {
    ASSERT_EQ(Set("hklm\\Kept").first, 0);
    for (const char* text : {"hklm", "hklm\\", "\\", "HKEY_USERS\\", "\\\\", "hkcu", "hkcu\\"}) {
        SCOPED_TRACE(text);
        auto [status, taken] = Set(text);
        EXPECT_EQ(status, ERR_BAD_PARAMETER);
        EXPECT_EQ(taken, UNTOUCHED) << "an empty remainder leaves the out size alone";
        EXPECT_EQ(Get(), "hklm\\Kept");
        EXPECT_TRUE(interposer_->OpenKeys().empty()) << "the user hive opened for it is closed";
    }
    // KeysOpened counts opens since the start, whereas OpenKeys lists the keys open now. Two of
    // the texts name hkcu, hence at least two opens, although none remains.
    EXPECT_GE(interposer_->KeysOpened(), 2u) << "hkcu opened the user hive each time";
}

// The registry takes a remainder of backslashes for the key it starts from, so such a text
// would bind the hive itself (and Clean would empty it): refused like the hive alone, by the
// property and by SetRootStr, which keeps its root key.
TEST_F(RootPointTest, RemaindersOfBackslashesAloneAreRefusedLikeTheHiveAlone) {
    ScratchKey scratch;
    ASSERT_EQ(Set("hklm\\Kept").first, 0);
    RegistryObject bound = ReadyObject(host_, scratch.RootText(), true);
    const HKEY root = bound.RootHandle().value;
    const std::string path = bound.RootPoint().value;
    const std::vector<HKEY> open = interposer_->OpenKeys();
    for (const char* text : {"hkcr\\\\\\", "hkcr\\\\", "HKEY_CLASSES_ROOT\\\\\\\\", "hklm\\\\\\",
                             "\\\\\\", "\\\\\\\\", "hkcu\\\\\\\\\\", "hku\\\\\\"}) {
        SCOPED_TRACE(text);
        auto [status, taken] = Set(text);
        EXPECT_EQ(status, ERR_BAD_PARAMETER);
        EXPECT_EQ(taken, UNTOUCHED);
        EXPECT_EQ(Get(), "hklm\\Kept");

        EXPECT_EQ(bound.SetRootStr(text, 1), ERR_BAD_PARAMETER);
        EXPECT_EQ(bound.LastWinError().value, 0u);
        EXPECT_EQ(bound.RootHandle().value, root);
        EXPECT_EQ(bound.RootPoint().value, path);
        EXPECT_EQ(interposer_->OpenKeys(), open) << "the user hive opened for it is closed";
    }
    // A backslash before a name is no remainder of backslashes alone.
    EXPECT_EQ(Set("hklm\\\\A").first, 0);
    EXPECT_EQ(Get(), "hklm\\\\A");
}

// A text with neither hive name nor leading backslash is joined to the recorded path with a
// separator. The out size counts the new piece alone: "Y" gives 1, not the length of "A\\Y".
TEST_F(RootPointTest, RelativeTextsExtendTheRecordedPath) {
    ASSERT_EQ(Set("hklm\\A").first, 0);
    auto [status, taken] = Set("Y");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(taken, 1u);
    EXPECT_EQ(Get(), "hklm\\A\\Y");
    EXPECT_EQ(Set("Z\\").second, 1u);
    EXPECT_EQ(Get(), "hklm\\A\\Y\\Z");
}

TEST_F(RootPointTest, RelativeTextOnANewObjectIsRecordedAloneWithoutHive) {
    EXPECT_EQ(Set("Software\\X").second, 10u);
    EXPECT_EQ(Get(), "Software\\X") << "no parent key, so no short name";
}

TEST_F(RootPointTest, SetterSizeQueryZeroSizeAndEmptyText) {
    ASSERT_EQ(Set("hklm\\A").first, 0);
    uint32_t count = UNTOUCHED;
    // A null buffer with size 0 is a size query. It answers 260 and leaves the path as it was.
    EXPECT_EQ(registry_.SetProperty(PROP_ROOT_POINT, nullptr, 0, &count), 0);
    EXPECT_EQ(count, 260u);
    EXPECT_EQ(Get(), "hklm\\A");

    count = UNTOUCHED;
    // A real buffer with size 0 is an error instead, and here the out size is set to 0 rather than
    // left alone.
    EXPECT_EQ(registry_.SetProperty(PROP_ROOT_POINT, "hklm\\B", 0, &count), ERR_BAD_PARAMETER);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Get(), "hklm\\A");

    // Set passes size 1 for the terminating zero, so this is a valid empty text that clears the
    // path, unlike the zero size above.
    auto [status, taken] = Set("");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(taken, UNTOUCHED);
    EXPECT_EQ(Get(), "");
    EXPECT_EQ(host_.heap().LiveBlocks(registry_.get()), 0u) << "the path block is freed";
}

TEST_F(RootPointTest, SetterReadsNoFurtherThanItsBuffer) {
    const char text[] = "hklm\\SoftwareXYZ";  // only the first 9 bytes are the setter's
    uint32_t count = UNTOUCHED;
    probe_.ClearTrace();
    EXPECT_EQ(registry_.SetProperty(PROP_ROOT_POINT, text, 9, &count), 0);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(Get(), "hklm\\Soft");
    EXPECT_EQ(Lines(600), std::vector<std::string>{
                              "reg\tRegistry_PROP_set_root_point RegPath: hklm\\Soft RegHandle: "
                              "80000002"});
}

TEST_F(RootPointTest, SetterTracesTheTextAfterTheLeadingBackslash) {
    probe_.ClearTrace();
    ASSERT_EQ(Set("\\HKEY_USERS\\X").first, 0);
    ASSERT_EQ(Set("Y").first, 0);
    EXPECT_EQ(Lines(600),
              (std::vector<std::string>{
                  "reg\tRegistry_PROP_set_root_point RegPath: HKEY_USERS\\X RegHandle: 80000003",
                  "reg\tRegistry_PROP_set_root_point RegPath: Y RegHandle: 80000003"}));
}

TEST_F(RootPointTest, GetterSizesAndShortBuffers) {
    uint32_t count = UNTOUCHED;
    // The size query answers the path's length plus 6, enough for a four-letter short name, a
    // backslash and the zero. It is an upper bound: "X" gives 7, although "hku\\X" needs 6.
    EXPECT_EQ(registry_.GetProperty(PROP_ROOT_POINT, nullptr, 0, &count), 0);
    EXPECT_EQ(count, 6u) << "no path yet";
    char buffer[32];
    std::memset(buffer, 'x', sizeof(buffer));
    count = UNTOUCHED;
    EXPECT_EQ(registry_.GetProperty(PROP_ROOT_POINT, buffer, sizeof(buffer), &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(buffer[0], '\0');
    // The fill byte proves that an empty path writes its terminating zero and nothing behind it.
    EXPECT_EQ(buffer[1], 'x');

    ASSERT_EQ(Set("hku\\X").first, 0);
    count = UNTOUCHED;
    EXPECT_EQ(registry_.GetProperty(PROP_ROOT_POINT, nullptr, 0, &count), 0);
    EXPECT_EQ(count, 7u) << "the path's length and 6";

    std::memset(buffer, 'x', sizeof(buffer));
    count = UNTOUCHED;
    // Five bytes would hold the characters of "hku\\X" but not the zero. The getter refuses
    // instead of truncating.
    EXPECT_EQ(registry_.GetProperty(PROP_ROOT_POINT, buffer, 5, &count), ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(std::string(buffer, 6), "xxxxxx") << "nothing written";

    count = UNTOUCHED;
    EXPECT_EQ(registry_.GetProperty(PROP_ROOT_POINT, buffer, 0, &count), ERR_BAD_PARAMETER);
    EXPECT_EQ(count, 0u);

    count = UNTOUCHED;
    // Six bytes are an exact fit, and the reported count includes the zero.
    EXPECT_EQ(registry_.GetProperty(PROP_ROOT_POINT, buffer, 6, &count), 0);
    EXPECT_EQ(count, 6u);
    // The explicit length 7 is needed because the literal contains a zero; the final x shows that
    // the byte after the buffer's stated size is untouched.
    EXPECT_EQ(std::string(buffer, 7), std::string("hku\\X\0x", 7));
}

TEST_F(RootPointTest, CurrentUserResolvesToTheTokensHive) {
    probe_.ClearTrace();
    ASSERT_EQ(Set("hkcu\\Software").first, 0);
    EXPECT_EQ(Get(), "Software") << "an owned hive key has no short name";
    EXPECT_EQ(Lines(400),
              std::vector<std::string>{"reg\ttry to open key \"" + ProcessUserSid() + "\""});
    ASSERT_EQ(interposer_->OpenKeys().size(), 1u);
    const CallRecord& open = interposer_->Log().back();
    EXPECT_EQ(open.function, "RegOpenKeyExA");
    EXPECT_EQ(open.key, HKEY_USERS);
    EXPECT_EQ(open.name, ProcessUserSid());
    EXPECT_EQ(open.detail, static_cast<uint64_t>(KEY_ALL_ACCESS)) << "whatever readOnly says";

    // Replacing the path with one below another hive closes the owned hive.
    ASSERT_EQ(Set("hklm\\Software").first, 0);
    EXPECT_TRUE(interposer_->OpenKeys().empty());
    EXPECT_EQ(Get(), "hklm\\Software");
}

// The classes variant opens the user's classes hive where one exists below HKEY_USERS (a
// fresh prefix has none, so the test makes one), and falls back to HKEY_CLASSES_ROOT where
// none does.
TEST_F(RootPointTest, ClassesRootResolvesToTheUsersClassesHive) {
    const std::string classes = ProcessUserSid() + "_Classes";
    ASSERT_FALSE(KeyExists(HKEY_USERS, classes)) << "left over from an earlier run";
    probe_.ClearTrace();
    ASSERT_EQ(Set("hkcr\\CLSID").first, 0);
    EXPECT_EQ(Get(), "hkcr\\CLSID");
    EXPECT_EQ(Lines(400),
              (std::vector<std::string>{"reg\ttry to open key \"" + classes + "\"",
                                        "reg\tcannot open key \"" + classes + "\" (winerr = 2)"}));
    EXPECT_TRUE(interposer_->OpenKeys().empty());

    CreateSubKey(HKEY_USERS, classes);
    struct Removal {
        const std::string& name;
        ~Removal() { EXPECT_EQ(RegDeleteTreeA(HKEY_USERS, name.c_str()), ERROR_SUCCESS); }
    } removal{classes};
    probe_.ClearTrace();
    ASSERT_EQ(Set("hkcr\\CLSID").first, 0);
    EXPECT_EQ(Get(), "CLSID") << "an owned hive key has no short name";
    EXPECT_EQ(Lines(400), std::vector<std::string>{"reg\ttry to open key \"" + classes + "\""});
    ASSERT_EQ(interposer_->OpenKeys().size(), 1u);
    const CallRecord& open = interposer_->Log().back();
    EXPECT_EQ(open.key, HKEY_USERS);
    EXPECT_EQ(open.name, classes);
    EXPECT_EQ(open.detail, static_cast<uint64_t>(KEY_ALL_ACCESS));

    ASSERT_EQ(Set("").first, 0);
    EXPECT_EQ(interposer_->OpenKeys().size(), 1u) << "an empty text keeps the parent key";
    registry_.Close();
    EXPECT_TRUE(interposer_->OpenKeys().empty()) << "closing the object closes the hive";
}

TEST_F(RootPointTest, FailedAllocationKeepsTheRecordedPathAndClosesTheNewHive) {
    ASSERT_EQ(Set("hklm\\Kept").first, 0);
    for (const char* text : {"hklm\\Other", "hkcu\\Software", "Relative"}) {
        SCOPED_TRACE(text);
        probe_.FailAllocationAfter(1);
        auto [status, taken] = Set(text);
        EXPECT_EQ(status, ERR_NO_MEMORY);
        EXPECT_EQ(taken, 0u);
        EXPECT_EQ(Get(), "hklm\\Kept");
        EXPECT_TRUE(interposer_->OpenKeys().empty());
    }
    EXPECT_EQ(host_.heap().LiveBlocks(registry_.get()), 1u);
}

struct FallbackCase {
    const char* name;
    void (*arrange)(HostProbe&);
    const char* text;
    const char* recorded;
    std::vector<std::string> lines;
    friend void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }
};

class UserHiveFallbackTest : public RootPointTest,
                             public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(UserHiveFallbackTest, FallsBackToThePredefinedHive) {
    const FallbackCase& c = GetParam();
    c.arrange(probe_);
    probe_.ClearTrace();
    ASSERT_EQ(Set(c.text).first, 0);
    EXPECT_EQ(Get(), c.recorded);
    EXPECT_EQ(Lines(400), c.lines);
    EXPECT_TRUE(interposer_->OpenKeys().empty()) << "a fallback hive is not the object's";
    EXPECT_EQ(host_.LiveObjects(), 2u) << "the token was closed";
}

// Made ready with a token whose name is empty, a writable object creates its root below
// HKEY_CURRENT_USER, not below HKEY_USERS.
TEST_F(RootPointTest, AnEmptyUserNameMakesTheRootBelowTheCurrentUser) {
    ScratchKey scratch;
    const std::string below = scratch.path() + "\\made";
    ASSERT_FALSE(KeyExists(HKEY_USERS, "Software")) << "a fresh prefix has none";
    // Should the module make it all the same, the next run finds none either.
    struct Removal {
        ~Removal() { RegDeleteTreeA(HKEY_USERS, "Software"); }
    } removal;
    probe_.SetTokenNameOverride("");
    ASSERT_EQ(registry_.SetReadOnly(false), 0);
    ASSERT_EQ(Set("hkcu\\" + below).first, 0);
    EXPECT_EQ(registry_.Ready(), 0);
    EXPECT_TRUE(KeyExists(scratch.key(), "made"));
    EXPECT_FALSE(KeyExists(HKEY_USERS, "Software")) << "nothing made below HKEY_USERS";
    const RegToolResult made = RunRegTool("query \"HKCU\\" + below + "\"");
    EXPECT_EQ(made.exitCode, 0) << made.output;
    registry_.Close();
    EXPECT_TRUE(interposer_->OpenKeys().empty());
}

const std::string LONG_NAME(300, 'S');
// With the eight characters of "_Classes" this name grows to 258, too long for the module's name
// buffer.
const std::string NAME_WITHOUT_ROOM_FOR_CLASSES(250, 'S');

INSTANTIATE_TEST_SUITE_P(
    Token, UserHiveFallbackTest,
    ::testing::Values(
        FallbackCase{"NoToken",
                     [](HostProbe& h) { h.SetTokenCreateStatus(ERR_ACCESS_DENIED); },
                     "hkcu\\Software",
                     "hkcu\\Software",
                     {"reg\tcannot get token (err = ERR_ACCESS_DENIED (0x80000045))"}},
        FallbackCase{"NoFullName",
                     [](HostProbe& h) { h.SetTokenNameStatus(ERR_UNEXPECTED); },
                     "HKEY_CLASSES_ROOT\\CLSID",
                     "hkcr\\CLSID",
                     {"reg\tcannot get token full name (err = ERR_UNEXPECTED (0x80000040))"}},
        FallbackCase{"UnknownUser",
                     [](HostProbe& h) { h.SetTokenNameOverride("S-1-5-21-9-9-9-9"); },
                     "hkcu\\Software",
                     "hkcu\\Software",
                     {"reg\ttry to open key \"S-1-5-21-9-9-9-9\"",
                      "reg\tcannot open key \"S-1-5-21-9-9-9-9\" (winerr = 2)"}},
        FallbackCase{"UnknownUserClasses",
                     [](HostProbe& h) { h.SetTokenNameOverride("S-1-5-21-9-9-9-9"); },
                     "hkcr\\CLSID",
                     "hkcr\\CLSID",
                     {"reg\ttry to open key \"S-1-5-21-9-9-9-9_Classes\"",
                      "reg\tcannot open key \"S-1-5-21-9-9-9-9_Classes\" (winerr = 2)"}},
        // An empty name names no user: opened below HKEY_USERS it would be HKEY_USERS itself.
        FallbackCase{"EmptyName",
                     [](HostProbe& h) { h.SetTokenNameOverride(""); },
                     "hkcu\\Software",
                     "hkcu\\Software",
                     {"reg\tcannot get token full name (err = ERR_KEY_NOT_FOUND (0x8000d002))"}},
        FallbackCase{"EmptyNameClasses",
                     [](HostProbe& h) { h.SetTokenNameOverride(""); },
                     "hkcr\\CLSID",
                     "hkcr\\CLSID",
                     {"reg\tcannot get token full name (err = ERR_KEY_NOT_FOUND (0x8000d002))"}},
        FallbackCase{"NameLongerThanTheBuffer",
                     [](HostProbe& h) { h.SetTokenNameOverride(LONG_NAME); },
                     "hkcu\\Software",
                     "hkcu\\Software",
                     {"reg\tcannot get token full name (err = ERR_BUFFER_TOO_SMALL (0x80000044))"}},
        FallbackCase{
            "NoRoomForTheClassesSuffix",
            [](HostProbe& h) { h.SetTokenNameOverride(NAME_WITHOUT_ROOM_FOR_CLASSES); },
            "hkcr\\CLSID",
            "hkcr\\CLSID",
            {"reg\tcannot get token full name (err = ERR_BUFFER_TOO_SMALL (0x80000044))"}}),
    [](const ::testing::TestParamInfo<FallbackCase>& test) { return test.param.name; });

}  // namespace
}  // namespace win32_reg::test
