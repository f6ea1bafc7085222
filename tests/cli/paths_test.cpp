// Path forms that every command refuses (forward slashes, a colon after the hive name, unknown
// hives) with nothing written, the colons a key name may hold, and hive roots: query and get
// read them, the writing commands and options are refused.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_fixture.h"

namespace win32_reg::test {
namespace {

// The names at the top of a hive, which a faulty write below "hkcu" would change.
struct HiveTop {
    std::vector<std::string> keys;
    std::vector<std::string> values;
    bool operator==(const HiveTop&) const = default;
};

HiveTop TopOf(HKEY hive) {
    return {SubKeyNames(hive), ValueNames(hive)};
}

class PathTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        BuildTree(top(), layout_);
    }

    // The runs of every command with the path in each place that takes one.
    static std::vector<std::vector<std::string>> EveryUse(const std::string& path) {
        return {
            {"query", path},
            {"get", path, "Keep"},
            {"set", path, "V", "dword", "1"},
            {"delete", path},
            {"delete", path, "--value", "Keep"},
            {"clean", path},
            {"copy", path, "$K\\Copy"},
            {"copy", "$K\\Sub", path},
        };
    }

    const Tree layout_ = {{"", {{"Keep", DwordValue(1)}}},
                          {"Sub", {{"Значение", WideValue(u"kept")}}}};
};

TEST_F(PathTest, SlashesColonsAndUnknownHivesAreRefusedByEveryCommand) {
    const std::string scratch = scratch_.path();
    const std::string slash =
        ": keys are separated by backslashes, not slashes (no key name with / can be given)";
    struct Form {
        std::string path;
        std::string message;  // after the quoted path
    };
    const std::vector<Form> forms = {
        {"hkcu/A/b", slash},
        {Top() + "/Sub", slash},
        {Top() + "\\Sub/Ключ", slash},
        {"/hkcu\\" + scratch, slash},
        {"HKCU:\\" + scratch, ": no colon after the hive name HKCU (HKCU\\...)"},
        {"hkcu:", ": no colon after the hive name hkcu (hkcu\\...)"},
        {"\\HKEY_CURRENT_USER:\\" + scratch,
         ": no colon after the hive name HKEY_CURRENT_USER (HKEY_CURRENT_USER\\...)"},
        {"hkcx\\K",
         ": unknown hive \"hkcx\": begin the path with a hive (hkcu\\..., hklm\\...) "
         "or a backslash"},
        {"Ключ\\" + scratch,
         ": unknown hive \"Ключ\": begin the path with a hive (hkcu\\..., "
         "hklm\\...) or a backslash"},
        {scratch,
         ": unknown hive \"Software\": begin the path with a hive (hkcu\\..., "
         "hklm\\...) or a backslash"},
        {"HKEY_USERSX\\K",
         ": the hive name HKEY_USERS must end the path or be followed by a backslash"},
    };
    const HiveTop before = TopOf(HKEY_CURRENT_USER);
    for (const Form& form : forms) {
        for (const std::vector<std::string>& arguments : EveryUse(form.path)) {
            SCOPED_TRACE("tessel-reg " + Describe(arguments));
            EXPECT_EQ(ExpectUsageError(Run(arguments), arguments[0]),
                      "\"" + form.path + "\"" + form.message);
        }
    }
    ExpectUsageError(Run({"query", "hkcu/A/b", "--json"}), "query", true);
    EXPECT_TRUE(SameTree(layout_, Snapshot(top())));
    EXPECT_EQ(TopOf(HKEY_CURRENT_USER), before);
    // What the module would have made of "$K/Sub": a key beside the scratch key.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, scratch + "/Sub"));
    EXPECT_FALSE(KeyExists(top(), "Copy"));
}

// A colon after a key's name, or anywhere in it, is the key's own.
TEST_F(PathTest, ColonsInKeyNamesAreKept) {
    for (const char* name : {"a:b", "C:", "日本:語"}) {
        SCOPED_TRACE(name);
        ExpectRun({"set", "$K\\" + std::string(name), "V", "dword", "5"}, {0, "", ""});
        EXPECT_EQ(Stored(name, "V"), DwordValue(5));
        EXPECT_EQ(RegValueLines({"$K\\" + std::string(name), "/v", "V"}),
                  std::vector<std::string>{"    V    REG_DWORD    0x5"});
        ExpectRun({"get", "$K\\" + std::string(name), "V"},
                  {0, ValueLine(0, "V", "dword", "5"), ""});
    }
}

// Two values the test puts at the top of HKEY_CURRENT_USER with the Win32 API, an ASCII name
// and one that is not, removed at the end.
class HiveRootTest : public PathTest {
  protected:
    void SetUp() override {
        // The first use of a predefined hive in a process opens a handle that stays: made
        // before the fixture counts the test's handles.
        for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CLASSES_ROOT,
                          HKEY_CURRENT_CONFIG}) {
            SubKeyCount(hive);
        }
        PathTest::SetUp();
        ASSERT_EQ(RegSetValueExW(HKEY_CURRENT_USER, COUNT, 0, REG_DWORD, CountBytes().data(),
                                 static_cast<DWORD>(CountBytes().size())),
                  ERROR_SUCCESS);
        const Bytes title = WideBytes(u"Wert-値");
        ASSERT_EQ(RegSetValueExW(HKEY_CURRENT_USER, TITLE, 0, REG_SZ, title.data(),
                                 static_cast<DWORD>(title.size())),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        RegDeleteValueW(HKEY_CURRENT_USER, COUNT);
        RegDeleteValueW(HKEY_CURRENT_USER, TITLE);
        PathTest::TearDown();
    }
    static Bytes CountBytes() { return DwordValue(7).bytes; }

    static constexpr wchar_t COUNT[] = L"Win32RegCliRootCount";
    static constexpr wchar_t TITLE[] = L"Win32RegCliRoot-Zähler-数";
    const std::string count_ = "Win32RegCliRootCount";
    const std::string title_ = "Win32RegCliRoot-Zähler-数";
};

TEST_F(HiveRootTest, QueryListsTheTopOfAHive) {
    const HiveTop hkcu = TopOf(HKEY_CURRENT_USER);
    std::string listing;
    for (const std::string& name : hkcu.values) {
        if (name == count_) {
            listing += ValueLine(1, name, "dword", "7");
        } else if (name == title_) {
            listing += ValueLine(1, name, "wtext", "Wert-値");
        } else {
            ADD_FAILURE() << "a value of the test prefix's own at the top: " << name;
        }
    }
    for (const std::string& name : hkcu.keys) {
        listing += KeyLine(1, name);
    }
    listing += CountsTail(hkcu.values.size(), hkcu.keys.size());
    for (const std::string path : {"hkcu", "hkcu\\", "HKEY_CURRENT_USER", "\\HkCu\\"}) {
        const std::string shown = path.substr(0, path.size() - (path.ends_with('\\') ? 1 : 0));
        ExpectRun({"query", path}, {0, shown + "\n" + listing, ""});
    }
    const ProgramResult json = Run({"query", "hkcu", "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_TRUE(json.out.starts_with("{\"path\":\"hkcu\",")) << json.out;

    // reg's listing of the hive names the same sub-keys.
    const ProgramResult reg = Reg({"query", "HKCU"});
    ASSERT_EQ(reg.exitCode, 0) << reg.err;
    std::vector<std::string> regKeys;
    for (const std::string& line : Lines(reg.out)) {
        if (line.starts_with("HKEY_CURRENT_USER\\")) {
            regKeys.push_back(line.substr(std::string("HKEY_CURRENT_USER\\").size()));
        }
    }
    EXPECT_EQ(regKeys, hkcu.keys);

    // Other hives, in both spellings; the test prefix has no values at their tops.
    const struct {
        const char* path;
        HKEY hive;
    } hives[] = {{"hklm", HKEY_LOCAL_MACHINE},
                 {"HKEY_USERS\\", HKEY_USERS},
                 {"hkcr", HKEY_CLASSES_ROOT},
                 {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}};
    for (const auto& hive : hives) {
        SCOPED_TRACE(hive.path);
        const HiveTop expected = TopOf(hive.hive);
        ASSERT_TRUE(expected.values.empty());
        std::string text = std::string(hive.path);
        if (text.ends_with('\\')) {
            text.pop_back();
        }
        text += "\n";
        for (const std::string& name : expected.keys) {
            text += KeyLine(1, name);
        }
        ExpectRun({"query", hive.path}, {0, text + CountsTail(0, expected.keys.size()), ""});
    }
}

TEST_F(HiveRootTest, GetReadsAValueAtTheTopOfAHive) {
    ExpectRun({"get", "hkcu", count_}, {0, ValueLine(0, count_, "dword", "7"), ""});
    ExpectRun({"get", "HKEY_CURRENT_USER\\", title_, "--as", "wtext"},
              {0, ValueLine(0, title_, "wtext", "Wert-値"), ""});
    // The forms that read through host objects.
    ExpectRun({"get", "hkcu", title_, "--as", "string"},
              {0, ValueLine(0, title_, "wtext", "Wert-値"), ""});
    ExpectRun({"get", "\\hkcu", count_, "--as", "buffer"},
              {0, ValueLine(0, count_, "dword", "7"), ""});
    // A missing value fails as it does in any key.
    const ProgramResult missing = Run({"get", "hkcu", "Win32RegCliRootMissing"});
    ExpectOutcome(missing, {1, "", Run({"get", "$K", "Win32RegCliRootMissing"}).err});
}

TEST_F(HiveRootTest, WritingCommandsAndOptionsAreRefused) {
    const HiveTop before = TopOf(HKEY_CURRENT_USER);
    const std::string writers =
        " is a hive root, which only query, get, export, compare and find read: name a key "
        "below it";
    // The commands that read a hive root never write: they take no --writable, no --clean.
    const std::string writable = "--writable does not apply to ";
    const std::string clean = "--clean does not apply to ";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"set", "hkcu", "Win32RegCliRootProbe", "dword", "1"}, "\"hkcu\"" + writers},
        {{"set", "HKEY_CURRENT_USER\\", "--new", "dword", "1"},
         "\"HKEY_CURRENT_USER\\\"" + writers},
        {{"set", "hkcu", count_, "dword", "8"}, "\"hkcu\"" + writers},
        {{"delete", "hkcu"}, "\"hkcu\"" + writers},
        {{"delete", "\\hkcu", "--value", title_}, "\"\\hkcu\"" + writers},
        {{"clean", "hkcu"}, "\"hkcu\"" + writers},
        {{"clean", "hklm\\"}, "\"hklm\\\"" + writers},
        {{"copy", "hkcu", "$K\\Copy"}, "\"hkcu\"" + writers},
        {{"copy", "$K\\Sub", "hkcu"}, "\"hkcu\"" + writers},
        {{"query", "hkcu", "--writable"}, writable + "query"},
        {{"query", "hkcu", "--writable", "--clean"}, writable + "query"},
        {{"get", "hkcu", count_, "--clean"}, clean + "get"},
        {{"get", "HKEY_CURRENT_USER", count_, "--writable"}, writable + "get"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tessel-reg " + Describe(c.arguments));
        EXPECT_TRUE(ExpectUsageError(Run(c.arguments), c.arguments[0]).starts_with(c.message));
    }
    EXPECT_EQ(TopOf(HKEY_CURRENT_USER), before);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, count_), DwordValue(7));
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, title_), WideValue(u"Wert-値"));
    EXPECT_TRUE(SameTree(layout_, Snapshot(top())));
}

}  // namespace
}  // namespace win32_reg::test
