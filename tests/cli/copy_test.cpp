// tessel-reg copy: within a hive, from HKCU to HKLM\Software, into and out of the 32-bit
// registry view, the source's default value, and a source that does not exist.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cli_fixture.h"

namespace win32_reg::test {
namespace {

class CopyTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        BuildTree(top(), Prefixed(SampleTree(), "Src"));
    }
    // The copy of the sample tree as the module makes it (each value through its raw form).
    const Tree copied_ = ExpectedCopy(SampleTree());
};

TEST_F(CopyTest, WithinTheHive) {
    ExpectRun({"copy", "$K\\Src", "$K\\Dst"}, {0, "", ""});
    EXPECT_TRUE(SameTree(copied_, Snapshot(OpenKey(top(), "Dst").get())));
    // The source only read.
    EXPECT_TRUE(SameTree(SampleTree(), Snapshot(OpenKey(top(), "Src").get())));

    // Into a destination that has keys and values of its own: the copy adds and overwrites.
    BuildTree(top(),
              {{"Into", {{"Text", DwordValue(1)}, {"Own", DwordValue(2)}}}, {"Into\\Mine", {}}});
    ExpectRun({"copy", "$K\\Src", "$K\\Into", "--json"},
              {0,
               "{\"source\":" + JsonText(Below("Src")) +
                   ",\"destination\":" + JsonText(Below("Into")) + "}\n",
               ""});
    Tree into = copied_;
    into[""].emplace("Own", DwordValue(2));
    into["Mine"] = {};
    EXPECT_TRUE(SameTree(into, Snapshot(OpenKey(top(), "Into").get())));
}

TEST_F(CopyTest, IntoTheMachineHiveAndItsViews) {
    MachineScratch machine;
    // The 64-bit view, reached as hklm\ and as a leading backslash.
    ExpectRun({"copy", "$K\\Src", "\\Software\\" + machine.name()}, {0, "", ""});
    {
        RegKey key = OpenIfExists(HKEY_LOCAL_MACHINE, machine.Path64(), KEY_READ | KEY_WOW64_64KEY);
        ASSERT_TRUE(key);
        EXPECT_TRUE(SameTree(copied_, Snapshot(key.get(), KEY_WOW64_64KEY)));
        EXPECT_FALSE(OpenIfExists(HKEY_LOCAL_MACHINE, machine.Path32()));
    }
    // --view 32 after the destination: the copy lands in the 32-bit view only.
    ExpectRun({"copy", "$K\\Src\\Alpha", machine.Text() + "\\Thirty", "--view", "32"}, {0, "", ""});
    {
        RegKey key = OpenIfExists(HKEY_LOCAL_MACHINE, machine.Path32() + "\\Thirty");
        ASSERT_TRUE(key);
        EXPECT_TRUE(SameTree(Subtree(copied_, "Alpha"), Snapshot(key.get())));
        EXPECT_FALSE(OpenIfExists(HKEY_LOCAL_MACHINE, machine.Path64() + "\\Thirty",
                                  KEY_READ | KEY_WOW64_64KEY));
    }
    // And back: --view 32 after the source reads the 32-bit view; without it the key is not
    // found in the 64-bit view, and nothing is created.
    ExpectRun({"copy", machine.Text() + "\\Thirty", "--view", "32", "$K\\Back"}, {0, "", ""});
    EXPECT_TRUE(SameTree(Subtree(copied_, "Alpha"), Snapshot(OpenKey(top(), "Back").get())));
    ExpectRun({"copy", machine.Text() + "\\Thirty", "$K\\NotThere"},
              {1, "", ModuleError("copy", KEY_NOT_FOUND, 2, "key not found")});
    EXPECT_FALSE(KeyExists(top(), "NotThere"));
    // The view options of query: the 32-bit key is seen through --view 32 only.
    ExpectRun({"query", machine.Text() + "\\Thirty\\Gamma\\Delta", "--view", "32", "--json"},
              {0,
               "{\"path\":" + JsonText(machine.Text() + "\\Thirty\\Gamma\\Delta") +
                   ",\"values\":[{\"name\":\"Binary\",\"type\":\"binary\",\"typeId\":48,"
                   "\"data\":\"" +
                   Hex(copied_.at("Alpha\\Gamma\\Delta").at("Binary").bytes) +
                   "\"},{\"name\":\"Dword\",\"type\":\"dword\",\"typeId\":4,\"data\":" +
                   [&] {
                       uint32_t number = 0;
                       std::memcpy(&number,
                                   copied_.at("Alpha\\Gamma\\Delta").at("Dword").bytes.data(), 4);
                       return std::to_string(number);
                   }() +
                   "},{\"name\":\"Empty\",\"type\":\"wtext\",\"typeId\":10,\"data\":\"\"},"
                   "{\"name\":\"Expand\",\"type\":\"wtext\",\"typeId\":10,\"data\":" +
                   JsonText("%SystemRoot%\\delta") +
                   "},{\"name\":\"Qword\",\"type\":\"binary\",\"typeId\":48,\"data\":\"" +
                   Hex(copied_.at("Alpha\\Gamma\\Delta").at("Qword").bytes) +
                   "\"},{\"name\":\"Text\",\"type\":\"wtext\",\"typeId\":10,\"data\":"
                   "\"delta text\"}],\"keys\":[],\"valueCount\":6,\"keyCount\":0}\n",
               ""});
    ExpectRun({"query", machine.Text() + "\\Thirty"},
              {1, "", ModuleError("query", KEY_NOT_FOUND, 2, "key not found")});
    ExpectRun({"query", machine.Text() + "\\Thirty", "--view", "64"},
              {1, "", ModuleError("query", KEY_NOT_FOUND, 2, "key not found")});
    // delete in the 32-bit view: the key goes from that view; the 64-bit copy stays.
    ExpectRun({"delete", machine.Text() + "\\Thirty", "--view", "32"}, {0, "", ""});
    EXPECT_FALSE(OpenIfExists(HKEY_LOCAL_MACHINE, machine.Path32() + "\\Thirty"));
    RegKey key = OpenIfExists(HKEY_LOCAL_MACHINE, machine.Path64(), KEY_READ | KEY_WOW64_64KEY);
    ASSERT_TRUE(key);
    EXPECT_TRUE(SameTree(copied_, Snapshot(key.get(), KEY_WOW64_64KEY)));
}

// The source's default value has an empty name, which the raw read refuses unless the source
// takes any type for it.
TEST_F(CopyTest, DefaultValueOfTheSource) {
    BuildTree(top(), {{"WithDefault", {{"", WideValue(u"the default")}, {"A", DwordValue(1)}}}});
    ExpectRun({"copy", "$K\\WithDefault", "$K\\Refused"},
              {3, "",
               ModuleError("copy", BAD_PARAMETER, 0,
                           "stopped at value " + Below("WithDefault\\(default)") +
                               ": the module copies a default value only with "
                               "--empty-name-any-type")});
    ExpectRun({"copy", "$K\\WithDefault", "--empty-name-any-type", "$K\\Taken"}, {0, "", ""});
    EXPECT_TRUE(SameTree({{"", {{"", WideValue(u"the default")}, {"A", DwordValue(1)}}}},
                         Snapshot(OpenKey(top(), "Taken").get())));
}

}  // namespace
}  // namespace win32_reg::test
