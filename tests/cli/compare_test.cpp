// tessel-reg compare: values and keys only on one side and values that differ, one level and
// whole trees, names in any letter case and language, text and JSON, the exit codes, each
// side's own object options, keys that do not exist or cannot be read.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_fixture.h"

namespace win32_reg::test {
namespace {

class CompareTest : public CliTest {
  protected:
    // A and B differ in every way: values only on one side (the default value among them),
    // of one name with other data or another type, keys only on one side, and, two levels
    // down, data and a key; "count", "ÉTÉ", "sub" and "DEEP" differ from A's names only in
    // letter case.
    const Tree differing_ = {
        {"", {}},
        {"A",
         {{"Count", DwordValue(7)},
          {"\u00c9t\u00e9", WideValue(u"chaud")},
          {"Kind", DwordValue(5)},
          {"OnlyA", DwordValue(1)},
          {"Width", DwordValue(5)},
          {"\u65e5\u672c", WideValue(u"\u6771\u4eac")}}},
        {"A\\Gone", {}},
        {"A\\Sub", {{"", WideValue(u"\u00e9")}, {"X", DwordValue(1)}}},
        {"A\\Sub\\Deep", {{"Z", WideValue(u"\u00df")}}},
        {"B",
         {{"count", DwordValue(7)},
          {"\u00c9T\u00c9", WideValue(u"chaud")},
          {"Kind", BinaryValue({5, 0, 0, 0})},
          {"OnlyB", BinaryValue({1})},
          {"Width", QwordValue(5)},
          {"\u65e5\u672c", WideValue(u"\u5927\u962a")}}},
        {"B\\New", {{"Y", DwordValue(1)}}},
        {"B\\sub", {{"X", DwordValue(1)}}},
        {"B\\sub\\DEEP", {{"z", WideValue(u"ss")}}},
        {"B\\sub\\DEEP\\Extra", {}},
    };
};

// A line of each kind: "<", ">" or "!=", the relative path, the type and data of each side.
std::string Line(std::string_view marker, std::string_view path,
                 std::vector<std::string_view> fields = {}) {
    std::string line = std::string(marker) + "    " + std::string(path);
    for (std::string_view field : fields) {
        line += "    " + std::string(field);
    }
    return line + "\n";
}

std::string Summary(int onlyA, int onlyB, int different) {
    return std::to_string(onlyA) + " only in A, " + std::to_string(onlyB) + " only in B, " +
           std::to_string(different) + " different\n";
}

// In the registry's enumeration order, which Wine keeps sorted by the names' capitals.
TEST_F(CompareTest, EveryKindOfDifferenceInText) {
    BuildTree(top(), differing_);
    const std::string values =
        Line("!=", "Kind", {"dword", "5", "binary", "05000000"}) +
        Line("<", "OnlyA", {"dword", "1"}) + Line("!=", "Width", {"dword", "5", "qword", "5"}) +
        Line("!=", "\u65e5\u672c", {"wtext", "\u6771\u4eac", "wtext", "\u5927\u962a"}) +
        Line(">", "OnlyB", {"binary", "01"});
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    const Case cases[] = {
        // One level: the values and the names of the sub-keys, not what the sub-keys hold.
        {{"compare", "$K\\A", "$K\\B"},
         values + Line("<", "Gone\\") + Line(">", "New\\") + "\n" + Summary(2, 2, 3)},
        // The trees, with the differences below Sub in A's spelling of the path.
        {{"compare", "$K\\A", "$K\\B", "--recursive"},
         values + Line("<", "Gone\\") + Line("<", "Sub\\(default)", {"wtext", "\u00e9"}) +
             Line("!=", "Sub\\Deep\\Z", {"wtext", "\u00df", "wtext", "ss"}) +
             Line(">", "Sub\\Deep\\Extra\\") + Line(">", "New\\") + "\n" + Summary(3, 3, 4)},
        // The other way round: B's spelling, the markers and sides swapped.
        {{"compare", "$K\\B", "$K\\A", "--recursive"},
         Line("!=", "Kind", {"binary", "05000000", "dword", "5"}) +
             Line("<", "OnlyB", {"binary", "01"}) +
             Line("!=", "Width", {"qword", "5", "dword", "5"}) +
             Line("!=", "\u65e5\u672c", {"wtext", "\u5927\u962a", "wtext", "\u6771\u4eac"}) +
             Line(">", "OnlyA", {"dword", "1"}) + Line("<", "New\\") +
             Line(">", "sub\\(default)", {"wtext", "\u00e9"}) +
             Line("!=", "sub\\DEEP\\z", {"wtext", "ss", "wtext", "\u00df"}) +
             Line("<", "sub\\DEEP\\Extra\\") + Line(">", "Gone\\") + "\n" + Summary(3, 3, 4)},
        // Only what lies deep down differs.
        {{"compare", "$K\\A\\Sub\\Deep", "$K\\B\\sub\\DEEP"},
         Line("!=", "Z", {"wtext", "\u00df", "wtext", "ss"}) + Line(">", "Extra\\") + "\n" +
             Summary(0, 1, 1)},
    };
    for (const Case& c : cases) {
        ExpectRun(c.arguments, {4, c.out, ""});
    }
    // A compare only reads.
    EXPECT_TRUE(SameTree(differing_, Snapshot(top())));
}

TEST_F(CompareTest, DifferencesInJson) {
    BuildTree(top(), differing_);
    const auto Side = [](std::string_view type, int id, std::string data) {
        return "{\"type\":" + JsonText(type) + ",\"typeId\":" + std::to_string(id) +
               ",\"data\":" + data + "}";
    };
    ExpectRun({"compare", "$K\\A", "$K\\B", "--recursive", "--json"},
              {4,
               "{\"a\":" + JsonText(Below("A")) + ",\"b\":" + JsonText(Below("B")) +
                   ",\"differences\":["
                   "{\"kind\":\"different\",\"key\":\"\",\"name\":\"Kind\",\"a\":" +
                   Side("dword", 4, "5") + ",\"b\":" + Side("binary", 48, "\"05000000\"") +
                   "},{\"kind\":\"onlyInA\",\"key\":\"\",\"name\":\"OnlyA\",\"a\":" +
                   Side("dword", 4, "1") +
                   "},{\"kind\":\"different\",\"key\":\"\",\"name\":\"Width\",\"a\":" +
                   Side("dword", 4, "5") + ",\"b\":" + Side("qword", 5, "5") +
                   "},{\"kind\":\"different\",\"key\":\"\",\"name\":\"\u65e5\u672c\",\"a\":" +
                   Side("wtext", 10, "\"\u6771\u4eac\"") +
                   ",\"b\":" + Side("wtext", 10, "\"\u5927\u962a\"") +
                   "},{\"kind\":\"onlyInB\",\"key\":\"\",\"name\":\"OnlyB\",\"b\":" +
                   Side("binary", 48, "\"01\"") +
                   "},{\"kind\":\"onlyInA\",\"key\":\"Gone\"}"
                   ",{\"kind\":\"onlyInA\",\"key\":\"Sub\",\"name\":\"\",\"a\":" +
                   Side("wtext", 10, "\"\u00e9\"") +
                   "},{\"kind\":\"different\",\"key\":\"Sub\\\\Deep\",\"name\":\"Z\",\"a\":" +
                   Side("wtext", 10, "\"\u00df\"") + ",\"b\":" + Side("wtext", 10, "\"ss\"") +
                   "},{\"kind\":\"onlyInB\",\"key\":\"Sub\\\\Deep\\\\Extra\"}"
                   ",{\"kind\":\"onlyInB\",\"key\":\"New\"}],"
                   "\"onlyInA\":3,\"onlyInB\":3,\"different\":4}\n",
               ""});
}

// Trees of the same names, types and data are the same, whatever the letter case of their
// names; so are REG_SZ and REG_EXPAND_SZ of one text, which the module does not tell apart.
TEST_F(CompareTest, SameTrees) {
    const KeyValues values = {{"", WideValue(u"d\u00e9faut")},
                              {"Stra\u00dfe", DwordValue(3)},
                              {"\u65e5\u672c\u8a9e", WideValue(u"\u6587\u5b57")},
                              {"Path", WideValue(u"%TEMP%\\x")},
                              {"Bin", BinaryValue({0, 0xff})}};
    KeyValues caseChanged = values;
    caseChanged.erase("Stra\u00dfe");
    caseChanged.emplace("STRA\u00dfE", DwordValue(3));
    caseChanged["Path"] = {REG_EXPAND_SZ, WideBytes(u"%TEMP%\\x")};
    BuildTree(top(), {{"", {}},
                      {"A", values},
                      {"A\\\u00c9t\u00e9", values},
                      {"A\\\u00c9t\u00e9\\Leer", {}},
                      {"B", caseChanged},
                      {"B\\\u00c9T\u00c9", caseChanged},
                      {"B\\\u00c9T\u00c9\\leer", {}}});
    for (const char* recursive : {"", "--recursive"}) {
        std::vector<std::string> arguments = {"compare", "$K\\A", "$K\\B"};
        if (*recursive != '\0') {
            arguments.push_back(recursive);
        }
        ExpectRun(arguments, {0, Summary(0, 0, 0), ""});
    }
    ExpectRun({"compare", "$K\\A", "$K\\A", "--recursive"}, {0, Summary(0, 0, 0), ""});
    ExpectRun({"compare", "--json", "$K\\A\\\u00c9t\u00e9", "$K\\B\\\u00e9t\u00e9", "--recursive"},
              {0,
               "{\"a\":" + JsonText(Below("A\\\u00c9t\u00e9")) +
                   ",\"b\":" + JsonText(Below("B\\\u00e9t\u00e9")) +
                   ",\"differences\":[],\"onlyInA\":0,\"onlyInB\":0,\"different\":0}\n",
               ""});
}

// compare says "same" only when it knows: a text's bytes after its first zero count, and two
// values of types the module does not name (which it reads as bytes alone) with the same bytes
// are "not told apart" (?=), not the same: exit 4.
TEST_F(CompareTest, ValuesItCannotTellApartAreNotSaidToBeTheSame) {
    const Bytes word = {0, 0, 1, 2};
    BuildTree(top(), {{"", {}},
                      {"A",
                       {{"Text", {REG_SZ, WideBytes(std::u16string(u"ab\0\0", 4))}},
                        {"Word", {REG_NONE, word}},
                        {"List", {REG_MULTI_SZ, WideBytes(std::u16string(u"x\0y\0\0", 5))}}}},
                      {"B",
                       {{"Text", {REG_SZ, WideBytes(std::u16string(u"ab\0secret\0", 11))}},
                        {"Word", {REG_DWORD_BIG_ENDIAN, word}},
                        {"List", {REG_MULTI_SZ, WideBytes(std::u16string(u"x\0y\0\0", 5))}}}}});
    const ProgramResult result = Run({"compare", "$K\\A", "$K\\B"});
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("!=    Text    wtext    ab    wtext    ab\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("?=    Word    other    00000102    other    00000102\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("?=    List    other"), std::string::npos) << result.out;
    EXPECT_TRUE(result.out.ends_with(
        "0 only in A, 0 only in B, 1 different, 2 not told apart (types the module does not "
        "name, of the same bytes)\n"))
        << result.out;
    const ProgramResult json = Run({"compare", "$K\\A", "$K\\B", "--json"});
    EXPECT_EQ(json.exitCode, 4);
    EXPECT_NE(json.out.find("\"kind\":\"notToldApart\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find(",\"different\":1,\"notToldApart\":2}"), std::string::npos) << json.out;
}

// A or B that does not exist: exit 1, and the line names it.
TEST_F(CompareTest, MissingKey) {
    BuildTree(top(), {{"", {}}, {"A", {{"V", DwordValue(1)}}}});
    ExpectRun({"compare", "$K\\A", "$K\\Nicht\u00e4"},
              {1, "",
               ModuleError("compare", KEY_NOT_FOUND, 2, "key not found: " + Below("Nicht\u00e4"))});
    ExpectRun(
        {"compare", "$K\\Nope", "$K\\A", "--recursive", "--json"},
        {1, "", JsonModuleError("compare", KEY_NOT_FOUND, 2, "key not found: " + Below("Nope"))});
}

// Object options after A are A's, after B are B's: a key's two registry views compared.
TEST_F(CompareTest, EachSideItsOwnObjectOptions) {
    MachineScratch machine;
    {
        RegKey view64 =
            CreateKey(HKEY_LOCAL_MACHINE, machine.Path64(), KEY_ALL_ACCESS | KEY_WOW64_64KEY);
        BuildTree(view64.get(), {{"", {{"V", DwordValue(64)}}}}, KEY_WOW64_64KEY);
        RegKey view32 =
            CreateKey(HKEY_LOCAL_MACHINE, machine.Path64(), KEY_ALL_ACCESS | KEY_WOW64_32KEY);
        BuildTree(view32.get(), {{"", {{"V", DwordValue(32)}, {"W", DwordValue(1)}}}},
                  KEY_WOW64_32KEY);
    }
    ExpectRun({"compare", machine.Text(), "--view", "64", machine.Text(), "--view", "32"},
              {4,
               Line("!=", "V", {"dword", "64", "dword", "32"}) + Line(">", "W", {"dword", "1"}) +
                   "\n" + Summary(0, 1, 1),
               ""});
    ExpectRun({"compare", machine.Text(), "--view", "32", machine.Text(), "--view", "32"},
              {0, Summary(0, 0, 0), ""});
    struct UsageCase {
        std::vector<std::string> arguments;
        std::string message;
    };
    const UsageCase usage[] = {
        {{"compare", "--view", "32", "$K", "$K"},
         "--view must follow A (for A's key) or B (for B's)"},
        {{"compare", "$K"}, "missing B"},
        {{"compare", "$K", "$K", "$K"}, "unexpected argument \"" + Top() + "\""},
        {{"compare", "$K", "$K", "--keys"}, "--keys does not apply to compare"},
        {{"compare", "$K", "hkcu", "--writable"},
         "--writable does not apply to compare, which only reads: it never creates a key"},
    };
    for (const UsageCase& c : usage) {
        SCOPED_TRACE(Describe(c.arguments));
        EXPECT_EQ(ExpectUsageError(Run(c.arguments), "compare"), c.message);
    }
    // Its help: a text of its own, over the rest of the command line; the program's names it.
    const ProgramResult help = Run({"compare", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tessel-reg compare ")) << help.out;
    ExpectRun({"compare", "$K", "--frob", "--help"}, {0, help.out, ""});
    EXPECT_NE(Run({"--help"}).out.find("\n  compare "), std::string::npos);
}

// A key that cannot be read (Wine's Perflib\009 refuses the key query) is said on stderr as
// query says it and makes the exit code 3; the rest is compared. At the top it fails the
// command.
TEST_F(CompareTest, KeysThatCannotBeRead) {
    const std::string perflib = "hklm\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Perflib";
    const std::string skipped = "tessel-reg: compare: skipped key " + perflib +
                                "\\009: ERR_UNEXPECTED (0x80000040), Windows error 6\n";
    ExpectRun({"compare", perflib, perflib, "--recursive"},
              {3, Summary(0, 0, 0), skipped + skipped});
    BuildTree(top(), {{"", {{"V", DwordValue(1)}}}});
    ExpectRun({"compare", "$K", perflib + "\\009"},
              {3, "", "tessel-reg: compare: ERR_UNEXPECTED (0x80000040), Windows error 6\n"});
}

}  // namespace
}  // namespace win32_reg::test
