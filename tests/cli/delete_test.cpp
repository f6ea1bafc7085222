// tessel-reg delete (a key with its tree, a key directly below a hive, a value) and clean
// (the key stays, empty), and the --clean object option.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "cli_fixture.h"
#include "support/machine_key.h"
#include "support/reg_tool.h"

namespace win32_reg::test {
namespace {

class DeleteTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        BuildTree(top(), tree_);
    }
    const Tree tree_ = {
        {"", {{"", WideValue(u"default")}, {"Count", DwordValue(7)}, {"Title", WideValue(u"t")}}},
        {"Gone", {{"A", DwordValue(1)}}},
        {"Gone\\Deep", {{"B", BinaryValue({2})}}},
        {"Gone\\Deep\\Deeper", {{"C", WideValue(u"c")}}},
        {"Gone\\Other", {}},
        {"Full", {{"V1", DwordValue(1)}, {"V2", WideValue(u"two")}}},
        {"Full\\Inner", {{"V3", DwordValue(3)}}},
        {"Full\\Inner\\Innermost", {}},
        {"Fuller", {{"Keep", DwordValue(4)}}},
    };
};

// A key directly below HKEY_CURRENT_USER named after the running test, removed before and
// after it.
class HiveChild {
  public:
    HiveChild() : name_("Win32RegCliTests." + RunningTestName()) {
        RegDeleteTreeA(HKEY_CURRENT_USER, name_.c_str());
    }
    ~HiveChild() { RegDeleteTreeA(HKEY_CURRENT_USER, name_.c_str()); }
    HiveChild(const HiveChild&) = delete;
    HiveChild& operator=(const HiveChild&) = delete;
    const std::string& name() const { return name_; }

  private:
    std::string name_;
};

TEST_F(DeleteTest, KeyWithItsTree) {
    ExpectRun({"delete", "$K\\Gone"}, {0, "", ""});
    EXPECT_TRUE(SameTree(WithoutSubtree(tree_, "Gone"), Snapshot(top())));
    // reg agrees that it is gone.
    EXPECT_EQ(Reg({"query", "$K\\Gone"}).exitCode, 1);

    ExpectRun({"delete", "$K\\Full\\Inner", "--json"},
              {0, "{\"path\":" + JsonText(Below("Full\\Inner")) + "}\n", ""});
    EXPECT_TRUE(
        SameTree(WithoutSubtree(WithoutSubtree(tree_, "Gone"), "Full\\Inner"), Snapshot(top())));
}

TEST_F(DeleteTest, KeyDirectlyBelowTheHive) {
    HiveChild child;
    RegKey key = CreateKey(HKEY_CURRENT_USER, child.name());
    ASSERT_TRUE(key);
    BuildTree(key.get(),
              {{"", {{"V", DwordValue(1)}}}, {"A", {}}, {"A\\B", {{"W", DwordValue(2)}}}});
    key.reset();

    ExpectRun({"delete", "hkcu\\" + child.name()}, {0, "", ""});
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, child.name()));
    // The hive itself and the scratch tree are still there.
    EXPECT_TRUE(SameTree(tree_, Snapshot(top())));

    // Once more, now missing: exit 1, nothing created.
    ExpectRun({"delete", "HKEY_CURRENT_USER\\" + child.name()},
              {1, "", ModuleError("delete", KEY_NOT_FOUND, 2, "key not found")});
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, child.name()));
}

TEST_F(DeleteTest, Values) {
    ExpectRun({"delete", "$K", "--value", "Count"}, {0, "", ""});
    ExpectRun({"delete", "$K", "--json", "--value", ""},
              {0, "{\"path\":" + JsonText(Top()) + ",\"value\":\"\"}\n", ""});
    ExpectRun({"delete", "$K\\Full", "--value", "V2", "--json"},
              {0, "{\"path\":" + JsonText(Below("Full")) + ",\"value\":\"V2\"}\n", ""});
    Tree expected = tree_;
    expected[""].erase("Count");
    expected[""].erase("");
    expected["Full"].erase("V2");
    EXPECT_TRUE(SameTree(expected, Snapshot(top())));
    // A value by that name is gone; reg sees the one left.
    EXPECT_EQ(RegValueLines({"$K"}), std::vector<std::string>{"    Title    REG_SZ    t"});
}

// --values deletes every value of the key, the default value and names beyond ASCII among
// them, and leaves the sub-keys and their values alone, as reg delete /va does.
TEST_F(DeleteTest, EveryValueButNoSubKey) {
    BuildTree(top(), {{"Full", {{"\u00c9t\u00e9", WideValue(u"chaud")}, {"", DwordValue(9)}}}});
    ExpectRun({"delete", "$K\\Full", "--values"}, {0, "", ""});
    Tree expected = tree_;
    expected["Full"] = {};
    EXPECT_TRUE(SameTree(expected, Snapshot(top())));
    EXPECT_EQ(RegValueLines({"$K\\Full"}), std::vector<std::string>{});
    ExpectRun({"delete", "$K\\Full", "--values", "--json"},
              {0, "{\"path\":" + JsonText(Below("Full")) + "}\n", ""});
    // --values and --value NAME together are a usage error, which deletes nothing.
    EXPECT_EQ(ExpectUsageError(Run({"delete", "$K", "--values", "--value", "Count"}), "delete"),
              "--values deletes every value: it takes no --value NAME");
    ExpectRun({"delete", "$K\\Missing", "--values"},
              {1, "", ModuleError("delete", KEY_NOT_FOUND, 2, "key not found")});
    EXPECT_TRUE(SameTree(expected, Snapshot(top())));
}

// set PATH alone makes the key, with its parents, and writes no value; a key that is there
// stays as it is.
TEST_F(DeleteTest, SetOfAPathAloneMakesAnEmptyKey) {
    ExpectRun({"set", "$K\\Made\\\u65b0\u3057\u3044"}, {0, "", ""});
    ExpectRun({"set", "$K\\Full", "--json"},
              {0, "{\"path\":" + JsonText(Below("Full")) + "}\n", ""});
    Tree expected = tree_;
    expected["Made"] = {};
    expected["Made\\\u65b0\u3057\u3044"] = {};
    EXPECT_TRUE(SameTree(expected, Snapshot(top())));
    const RegToolResult made = RunRegTool("query \"HKCU\\" + scratch_.path() + "\\Made\" /s");
    EXPECT_EQ(made.exitCode, 0) << made.output;
}

TEST_F(DeleteTest, CleanEmptiesTheKeyAndKeepsIt) {
    ExpectRun({"clean", "$K\\Full"}, {0, "", ""});
    Tree expected = WithoutSubtree(tree_, "Full");
    expected["Full"] = {};
    EXPECT_TRUE(SameTree(expected, Snapshot(top())));

    ExpectRun({"clean", "$K\\Gone", "--json"},
              {0, "{\"path\":" + JsonText(Below("Gone")) + "}\n", ""});
    expected = WithoutSubtree(expected, "Gone");
    expected["Gone"] = {};
    EXPECT_TRUE(SameTree(expected, Snapshot(top())));
}

// --clean empties the key when the object becomes ready, before the command's own work.
TEST_F(DeleteTest, CleanOption) {
    ExpectRun({"set", "$K\\Full", "Fresh", "dword", "5", "--clean"}, {0, "", ""});
    Tree expected = WithoutSubtree(tree_, "Full");
    expected["Full"] = {{"Fresh", DwordValue(5)}};
    EXPECT_TRUE(SameTree(expected, Snapshot(top())));
}

}  // namespace
}  // namespace win32_reg::test
