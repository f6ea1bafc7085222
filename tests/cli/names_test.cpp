// Trees whose keys and values are named in every script, end to end: set, get, query
// --recursive, copy, clean and delete reach each entry by its own name, beside ASCII siblings
// and beside entries that the code page 1252 forms of those names would collide with. What
// the program prints is compared with the registry as the wide API reads it and with reg; what
// the registry holds afterwards is read back with the wide API and reg export.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "tree_views.h"

namespace win32_reg::test {
namespace {

StoredValue Text(std::u16string_view text) {
    return WideValue(text);
}

StoredValue Expand(std::u16string_view text) {
    return {REG_EXPAND_SZ, WideBytes(text)};
}

// CJK, Cyrillic, Latin letters that best-fit to ASCII look-alikes in code page 1252, a
// character beyond the basic plane (a surrogate pair), ASCII siblings, and "??", the 1252 best
// fit of 日本, beside 日本 at the key and at the value level.
const Tree TREE = {
    {u"", {{u"Top", Text(u"ascii")}}},
    {u"\u65e5\u672c\u8a9e",                      // 日本語
     {{u"\u041f\u0440\u0438\u0432\u0435\u0442",  // Привет
       Text(u"\u65e5\u672c\u8a9e \U0001F30D \u0141\u00f3d\u017a")},
      {u"Count", DwordValue(7)},
      {u"\u0141\u00f3d\u017a", Expand(u"%SystemRoot%\\\u0141\u00f3d\u017a")}}},  // Łódź
    {u"\u65e5\u672c",                                                            // 日本
     {{u"\U0001F30D", Text(u"\U0001F30E\U0001F30F\U0001F30D")},
      {u"??", DwordValue(2)},
      {u"\u65e5\u672c", DwordValue(3)}}},
    {u"??", {{u"Plain", Text(u"the ASCII twin")}}},
    {u"\u041f\u0440\u0438\u0432\u0435\u0442", {}},
    {u"\u041f\u0440\u0438\u0432\u0435\u0442\\\u0141\u00f3d\u017a", {{u"Lodz", Text(u"Lodz")}}},
    {u"\u041f\u0440\u0438\u0432\u0435\u0442\\\u0141\u00f3d\u017a\\\U0001F30D",
     {{u"Binary", BinaryValue({1, 2, 0xfe})}, {u"Q", QwordValue(0x0102030405060708)}}},
    {u"\u041f\u0440\u0438\u0432\u0435\u0442\\Lodz", {{u"\u0141\u00f3d\u017a", DwordValue(4)}}},
    {u"ASCII", {{u"Name", Text(u"text")}}},
};

// The tree's paths in UTF-8, for the program's arguments.
const std::string NIHONGO = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";             // 日本語
const std::string NIHON = "\xe6\x97\xa5\xe6\x9c\xac";                           // 日本
const std::string PRIVET = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";  // Привет
const std::string LODZ = "\xc5\x81\xc3\xb3\x64\xc5\xba";                        // Łódź
const std::string EARTH = "\xf0\x9f\x8c\x8d";                                   // 🌍

// The error line of a module call that met a name or text without an exact ANSI form.
std::string NoTranslation(std::string_view command, UINT codePage, bool json = false) {
    const std::string words =
        "a name or text has no exact form in the ANSI code page (" + std::to_string(codePage) + ")";
    if (json) {
        const std::string line = JsonModuleError(command, "ERR_UNEXPECTED", 0x80000040, 1113);
        return line.substr(0, line.size() - 3) + ",\"message\":" + JsonText(words) + "}}\n";
    }
    const std::string line = ModuleError(command, "ERR_UNEXPECTED", 0x80000040, 1113);
    return line.substr(0, line.size() - 1) + ": " + words + "\n";
}

// The line of a listing that skipped the rest of a key at such a name.
std::string SkippedAtNoTranslation(const std::string& path, UINT codePage, bool json = false) {
    const std::string words =
        "a name or text has no exact form in the ANSI code page (" + std::to_string(codePage) + ")";
    if (json) {
        return "{\"skipped\":{\"command\":\"query\",\"key\":" + JsonText(path) +
               ",\"status\":\"ERR_UNEXPECTED\",\"code\":\"0x80000040\",\"winError\":1113,"
               "\"message\":" +
               JsonText(words) + "}}\n";
    }
    return "tessel-reg: query: skipped key " + path +
           ": ERR_UNEXPECTED (0x80000040), Windows error 1113: " + words + "\n";
}

// The "error" member of a key whose listing stopped at such a name.
const std::string JSON_NO_TRANSLATION =
    "\"error\":{\"status\":\"ERR_UNEXPECTED\",\"code\":\"0x80000040\",\"winError\":1113}";

class NamesTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        BuildTree(top(), Prefixed(TREE, u"Tree"));
    }
    Tree Held(std::u16string_view path) const { return SnapshotAt(top(), path); }
    // reg export's view of a key below the scratch key, against the tree expected there.
    void ExpectExported(const std::string& path, const Tree& expected) {
        SCOPED_TRACE("reg export of " + path);
        const std::string regPath = RegTop() + "\\" + path;
        EXPECT_EQ(ExportedTree(RegExport(regPath),
                               Utf16("HKEY_CURRENT_USER\\" + scratch_.path() + "\\" + path)),
                  ExpectedExport(expected));
    }
};

// query --recursive lists every key and value by its own name, in the registry's order, as
// the wide API reads them; reg query /s lists the same entries (compared in the OEM code page
// that reg prints in, where 日本 and ?? look alike, so as lists with repeats).
TEST_F(NamesTest, QueryListsEveryName) {
    RegKey tree = OpenKey(top(), "Tree");
    ASSERT_TRUE(tree);
    size_t values = 0;
    size_t keys = 0;
    const std::string listing = ExpectedListing(tree.get(), 1, values, keys);
    EXPECT_EQ(values, 13u);
    EXPECT_EQ(keys, 8u);
    const ProgramResult result = Run({"query", "$K\\Tree", "--recursive"});
    ExpectOutcome(result, {0, Below("Tree") + "\n" + listing + CountsTail(values, keys), ""});

    const ProgramResult reg = Reg({"query", "$K\\Tree", "/s"});
    ASSERT_EQ(reg.exitCode, 0) << reg.out << reg.err;
    const std::vector<ListedEntry> fromReg =
        RegQueryListing(reg.out, "HKEY_CURRENT_USER\\" + scratch_.path() + "\\Tree");
    EXPECT_EQ(TesselListingInOem(result.out), fromReg);
    EXPECT_EQ(fromReg.size(), values + keys);

    // JSON carries the names as UTF-8 too.
    ExpectRun({"query", "$K\\Tree\\" + PRIVET + "\\" + LODZ, "--json"},
              {0,
               "{\"path\":" + JsonText(Below("Tree\\" + PRIVET + "\\" + LODZ)) +
                   ",\"values\":[{\"name\":\"Lodz\",\"type\":\"wtext\",\"typeId\":10,"
                   "\"data\":\"Lodz\"}],\"keys\":[{\"name\":\"" +
                   EARTH + "\"}],\"valueCount\":1,\"keyCount\":1}\n",
               ""});
    ExpectRun({"query", "$K\\Tree\\" + PRIVET + "\\Lodz", "--json"},
              {0,
               "{\"path\":" + JsonText(Below("Tree\\" + PRIVET + "\\Lodz")) +
                   ",\"values\":[{\"name\":\"" + LODZ +
                   "\",\"type\":\"dword\",\"typeId\":4,\"data\":4}],\"keys\":[],"
                   "\"valueCount\":1,\"keyCount\":0}\n",
               ""});
    // A query only reads.
    EXPECT_TRUE(SameTree(Prefixed(TREE, u"Tree"), Held(u"")));
}

// query --full-paths: each value line begins with its key's path and each sub-key line is the
// sub-key's path, so that a line that grep finds says where it is; tabs apart, for cut. In JSON
// every key has its "path", and the listing still imports.
TEST_F(NamesTest, QueryWithFullPaths) {
    RegKey tree = OpenKey(top(), "Tree");
    ASSERT_TRUE(tree);
    size_t values = 0;
    size_t keys = 0;
    const std::string listing = ExpectedFullPathListing(tree.get(), Below("Tree"), values, keys);
    EXPECT_EQ(values, 13u);
    EXPECT_EQ(keys, 8u);
    ExpectRun({"query", "$K\\Tree", "--recursive", "--full-paths"},
              {0, Below("Tree") + "\n" + listing + CountsTail(values, keys), ""});
    // Three levels down, as grep finds it.
    const std::string earth = Below("Tree\\" + PRIVET + "\\" + LODZ + "\\" + EARTH);
    EXPECT_NE(listing.find("\n" + earth + "\tBinary\tbinary\t0102fe\n"), std::string::npos);
    // Without --recursive: the key's own values and sub-keys.
    const std::string lodz = Below("Tree\\" + PRIVET + "\\" + LODZ);
    ExpectRun(
        {"query", "$K\\Tree\\" + PRIVET + "\\" + LODZ + "\\", "--full-paths"},
        {0, lodz + "\n" + lodz + "\tLodz\twtext\tLodz\n" + earth + "\\\n" + CountsTail(1, 1), ""});

    const Tree small = {{u"", {{u"Count", DwordValue(7)}}},
                        {u"\u041a\u043b\u044e\u0447",  // Ключ
                         {{u"\u0418\u043c\u044f", Text(u"\u65e5\u672c")}}},
                        {u"\u041a\u043b\u044e\u0447\\\u65e5\u672c", {}}};
    BuildTree(top(), Prefixed(small, u"Small"));
    const std::string key = Below("Small\\" + Utf8(u"\u041a\u043b\u044e\u0447"));
    const std::string json =
        "{\"path\":" + JsonText(Below("Small")) +
        ",\"values\":[{\"name\":\"Count\",\"type\":\"dword\",\"typeId\":4,\"data\":7}],"
        "\"keys\":[{\"name\":" +
        JsonText(Utf8(u"\u041a\u043b\u044e\u0447")) + ",\"path\":" + JsonText(key) +
        ",\"values\":[{\"name\":" + JsonText(Utf8(u"\u0418\u043c\u044f")) +
        ",\"type\":\"wtext\",\"typeId\":10,\"data\":" + JsonText(NIHON) +
        "}],\"keys\":[{\"name\":" + JsonText(NIHON) + ",\"path\":" + JsonText(key + "\\" + NIHON) +
        ",\"values\":[],\"keys\":[]}]}],\"valueCount\":2,\"keyCount\":2}\n";
    ExpectRun({"query", "$K\\Small", "--recursive", "--full-paths", "--json"}, {0, json, ""});
    ExpectRun({"import", TempFile("listing.json", json).string(), "--into", "$K\\Restored"},
              {0, "", ""});
    EXPECT_TRUE(SameTree(small, Held(u"Restored")));
}

// set writes each value under its own name, as wide and as ANSI text (UTF-8 in the program's
// code page), in keys of every script that it creates; get reads them back in each form.
TEST_F(NamesTest, SetAndGetEveryName) {
    struct Case {
        std::string path;  // below the scratch key
        std::string name;
        std::string type;
        std::string data;
        StoredValue stored;
        std::string shownType;  // what get --as raw reports
        std::string shown;      // and shows
    };
    const std::string japanese =
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x8c\x8d";  // 日本語 🌍
    const std::u16string japanese16 = u"\u65e5\u672c\u8a9e \U0001F30D";
    const std::vector<Case> cases = {
        {"Tree\\" + NIHON, NIHON, "wtext", japanese, Text(japanese16), "wtext", japanese},
        {"Tree\\" + NIHON, "??", "text", PRIVET, Text(Utf16(PRIVET)), "wtext", PRIVET},
        {"Tree\\??", NIHON, "dword", "11", DwordValue(11), "dword", "11"},
        {"Tree\\" + PRIVET + "\\" + LODZ + "\\" + EARTH, EARTH, "text", japanese, Text(japanese16),
         "wtext", japanese},
        {"Fresh\\" + NIHONGO + "\\" + LODZ, LODZ, "wtext", LODZ, Text(Utf16(LODZ)), "wtext", LODZ},
        {"Fresh\\" + NIHONGO + "\\" + LODZ, "Lodz", "binary", "00ff", BinaryValue({0, 0xff}),
         "binary", "00ff"},
    };
    Tree expected = Prefixed(TREE, u"Tree");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.name);
        ExpectRun({"set", "$K\\" + c.path, c.name, c.type, c.data}, {0, "", ""});
        expected[Utf16(c.path)][Utf16(c.name)] = c.stored;
    }
    // Keys above the fresh ones.
    expected[u"Fresh"];
    expected[Utf16("Fresh\\" + NIHONGO)];
    EXPECT_TRUE(SameTree(expected, Held(u"")));
    ExpectExported("Tree", Subtree(expected, u"Tree"));
    ExpectExported("Fresh", Subtree(expected, u"Fresh"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.name);
        ExpectRun({"get", "$K\\" + c.path, c.name},
                  {0, ValueLine(0, c.name, c.shownType, c.shown), ""});
        if (c.stored.type == REG_SZ) {
            ExpectRun({"get", "$K\\" + c.path, c.name, "--as", "wtext"},
                      {0, ValueLine(0, c.name, "wtext", c.shown), ""});
            ExpectRun({"get", "$K\\" + c.path, c.name, "--as", "text"},
                      {0, ValueLine(0, c.name, "text", c.shown), ""});
            ExpectRun({"get", "$K\\" + c.path, c.name, "--as", "string"},
                      {0, ValueLine(0, c.name, "wtext", c.shown), ""});
        }
    }
    // reg lists both values of the ?? key: its own and the 日本 one set above.
    EXPECT_EQ(RegValueLines({"$K\\Tree\\??"}).size(), 2u);
}

// copy carries every name and every text exactly; REG_EXPAND_SZ and REG_SZ arrive as REG_SZ.
TEST_F(NamesTest, CopyCarriesEveryName) {
    ExpectRun({"copy", "$K\\Tree", "$K\\Copy"}, {0, "", ""});
    EXPECT_TRUE(SameTree(ExpectedCopy(TREE), Held(u"Copy")));
    ExpectExported("Copy", ExpectedCopy(TREE));
    // Into a key named in CJK below one named in Cyrillic, from a sub-tree.
    ExpectRun({"copy", "$K\\Tree\\" + PRIVET, "$K\\" + PRIVET + "\\" + NIHONGO}, {0, "", ""});
    const Tree privet = Subtree(TREE, Utf16(PRIVET));
    EXPECT_TRUE(SameTree(ExpectedCopy(privet), Held(Utf16(PRIVET + "\\" + NIHONGO))));
    // The source only read.
    EXPECT_TRUE(SameTree(TREE, Held(u"Tree")));
}

// clean and delete reach every name: the entry named, and nothing that its 1252 form (or an
// ASCII look-alike) would name.
TEST_F(NamesTest, CleanAndDeleteReachEveryName) {
    Tree expected = Prefixed(TREE, u"Tree");
    ExpectRun({"delete", "$K\\Tree\\" + NIHON}, {0, "", ""});
    expected = WithoutSubtree(expected, Utf16("Tree\\" + NIHON));
    EXPECT_TRUE(SameTree(expected, Held(u"")));
    ExpectRun({"delete", "$K\\Tree\\" + PRIVET + "\\" + LODZ}, {0, "", ""});
    expected = WithoutSubtree(expected, Utf16("Tree\\" + PRIVET + "\\" + LODZ));
    EXPECT_TRUE(SameTree(expected, Held(u"")));
    ExpectRun({"delete", "$K\\Tree\\" + NIHONGO, "--value", PRIVET}, {0, "", ""});
    expected[Utf16("Tree\\" + NIHONGO)].erase(Utf16(PRIVET));
    EXPECT_TRUE(SameTree(expected, Held(u"")));
    ExpectRun({"delete", "$K\\Tree\\" + PRIVET + "\\Lodz", "--value", LODZ}, {0, "", ""});
    expected[Utf16("Tree\\" + PRIVET + "\\Lodz")].clear();
    EXPECT_TRUE(SameTree(expected, Held(u"")));

    // clean empties a key of every name and keeps it.
    BuildTree(top(), Prefixed(TREE, u"Again"));
    ExpectRun({"clean", "$K\\Again"}, {0, "", ""});
    expected[u"Again"];
    EXPECT_TRUE(SameTree(expected, Held(u"")));
    // delete takes the whole tree.
    ExpectRun({"delete", "$K\\Tree"}, {0, "", ""});
    EXPECT_TRUE(SameTree({{u"", {}}, {u"Again", {}}}, Held(u"")));
    ExpectExported("Again", {{u"", {}}});
}

// In the system's code page (1252 here) the module refuses to hand out names it has no exact
// form for, with the error said in words; deleting and cleaning still reach every name, and
// an ASCII name reaches the key of that name, not the one whose best fit it is.
TEST_F(NamesTest, InTheSystemCodePage) {
    UseSystemCodePage();
    const UINT codePage = GetACP();
    if (codePage == CP_UTF8) {
        GTEST_SKIP() << "every name has an ANSI form in code page " << codePage;
    }
    const Tree before = Held(u"");
    // A listing goes on past the key whose sub-key names stop at one: the names before it are
    // listed, the rest of the key is skipped and said.
    ExpectRun({"query", "$K\\Tree", "--recursive"},
              {3,
               Below("Tree") + "\n" + ValueLine(1, "Top", "wtext", "ascii") + KeyLine(1, "??") +
                   ValueLine(2, "Plain", "wtext", "the ASCII twin") + KeyLine(1, "ASCII") +
                   ValueLine(2, "Name", "wtext", "text") + CountsTail(3, 2),
               SkippedAtNoTranslation(Below("Tree"), codePage)});
    ExpectRun({"query", "$K\\Tree", "--json"},
              {3,
               "{\"path\":" + JsonText(Below("Tree")) +
                   ",\"values\":[{\"name\":\"Top\",\"type\":\"wtext\",\"typeId\":10,\"data\":"
                   "\"ascii\"}],\"keys\":[{\"name\":\"??\"},{\"name\":\"ASCII\"}]," +
                   JSON_NO_TRANSLATION + ",\"valueCount\":1,\"keyCount\":2}\n",
               SkippedAtNoTranslation(Below("Tree"), codePage, true)});
    ExpectRun({"copy", "$K\\Tree", "$K\\Copy"}, {3, "", NoTranslation("copy", codePage)});
    // The copy stopped at the first name it could not hand out; the source is as it was.
    const Tree afterCopy = Held(u"");
    EXPECT_TRUE(SameTree(before, WithoutSubtree(afterCopy, u"Copy")));
    ExpectRun({"delete", "$K\\Copy"}, {0, "", ""});

    Tree expected = Prefixed(TREE, u"Tree");
    ExpectRun({"delete", "$K\\Tree\\??"}, {0, "", ""});
    expected = WithoutSubtree(expected, u"Tree\\??");
    EXPECT_TRUE(SameTree(expected, Held(u"")));
    ExpectRun({"delete", "$K\\Tree\\ASCII"}, {0, "", ""});
    expected = WithoutSubtree(expected, u"Tree\\ASCII");
    EXPECT_TRUE(SameTree(expected, Held(u"")));
    // The names the code page lacks are no arguments here, but clean and delete reach them.
    ExpectUsageError(Run({"delete", "$K\\Tree\\" + NIHON}), "delete");
    ExpectRun({"clean", "$K\\Tree"}, {0, "", ""});
    EXPECT_TRUE(SameTree({{u"", {}}, {u"Tree", {}}}, Held(u"")));
    BuildTree(top(), Prefixed(TREE, u"Tree"));
    ExpectRun({"delete", "$K\\Tree"}, {0, "", ""});
    EXPECT_TRUE(SameTree({{u"", {}}}, Held(u"")));
}

// A lone surrogate has no UTF-8 form: a name that holds one is refused in words and nothing
// is written; given as an argument it is a usage error. delete and clean still remove it.
TEST_F(NamesTest, LoneSurrogate) {
    const std::u16string lone =
        u"A\xd800"
        u"B";
    BuildTree(top(), {{u"Lone", {}},
                      {u"Lone\\" + lone, {{u"V", DwordValue(2)}}},
                      {u"Named", {{lone, DwordValue(3)}}},
                      {u"Texts", {{u"T", Text(u"x\xdc00y")}}}});
    const Tree before = Held(u"");
    // A value or sub-key name that stops the listing of a key is skipped, and said: the key's
    // header is listed, even where the first name stops it.
    for (const char* key : {"Lone", "Named"}) {
        SCOPED_TRACE(key);
        ExpectRun(
            {"query", "$K\\" + std::string(key), "--recursive"},
            {3, Below(key) + "\n" + CountsTail(0, 0), SkippedAtNoTranslation(Below(key), CP_UTF8)});
        ExpectRun({"query", "$K\\" + std::string(key), "--json"},
                  {3,
                   "{\"path\":" + JsonText(Below(key)) + ",\"values\":[],\"keys\":[]," +
                       JSON_NO_TRANSLATION + ",\"valueCount\":0,\"keyCount\":0}\n",
                   SkippedAtNoTranslation(Below(key), CP_UTF8, true)});
    }
    // The entries before the name are listed.
    BuildTree(top(), {{u"Mixed", {{u"0 first", DwordValue(1)}, {lone, DwordValue(2)}}}});
    ExpectRun({"query", "$K\\Mixed"},
              {3, Below("Mixed") + "\n" + ValueLine(1, "0 first", "dword", "1") + CountsTail(1, 0),
               SkippedAtNoTranslation(Below("Mixed"), CP_UTF8)});
    ASSERT_EQ(RegDeleteTreeW(top(), L"Mixed"), ERROR_SUCCESS);
    for (const char* key : {"Lone", "Named"}) {
        SCOPED_TRACE(key);
        ExpectRun({"copy", "$K\\" + std::string(key), "$K\\Copy"},
                  {3, "", NoTranslation("copy", CP_UTF8)});
    }
    ExpectRun({"get", "$K\\Texts", "T", "--as", "text"}, {3, "", NoTranslation("get", CP_UTF8)});
    ExpectRun({"get", "$K\\Texts", "T"}, {3, "", NoTranslation("get", CP_UTF8)});
    ExpectRun({"copy", "$K\\Texts", "$K\\Copy"}, {3, "", NoTranslation("copy", CP_UTF8)});
    // The copies made their destination and, each meeting the name or text first, put nothing
    // in it.
    EXPECT_TRUE(SameTree({{u"", {}}}, Held(u"Copy")));
    Tree expected = before;
    expected[u"Copy"];
    EXPECT_TRUE(SameTree(expected, Held(u"")));

    // As an argument: a usage error before anything is made.
    const std::wstring wide(lone.begin(), lone.end());
    for (const std::vector<std::wstring>& arguments :
         std::vector<std::vector<std::wstring>>{{L"set", L"$K\\New" + wide, L"V", L"dword", L"1"},
                                                {L"set", L"$K\\New", wide, L"dword", L"1"},
                                                {L"set", L"$K\\New", L"V", L"text", wide},
                                                {L"get", L"$K\\Named", wide},
                                                {L"delete", L"$K\\Named", L"--value", wide},
                                                {L"delete", L"$K\\Lone\\" + wide},
                                                {L"copy", L"$K\\Lone", L"$K\\" + wide}}) {
        SCOPED_TRACE(Utf8FromWide(arguments[0] + L" " + arguments[1]));
        ExpectUsageError(RunWide(arguments), Utf8FromWide(arguments[0]));
    }
    EXPECT_TRUE(SameTree(expected, Held(u"")));

    ExpectRun({"clean", "$K\\Named"}, {0, "", ""});
    ExpectRun({"delete", "$K\\Lone"}, {0, "", ""});
    expected.erase(u"Lone");
    expected.erase(u"Lone\\" + lone);
    expected[u"Named"].clear();
    EXPECT_TRUE(SameTree(expected, Held(u"")));
}

// Wine's own HKEY_CURRENT_USER\Control Panel holds names beyond the basic plane
// (International\🌎🌏🌍): the listing has every key that reg lists.
TEST_F(NamesTest, WinesControlPanel) {
    const ProgramResult result = Run({"query", "hkcu\\Control Panel", "--recursive"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::set<std::string> listed;
    std::vector<std::string> listedInOem;
    for (const ListedEntry& entry : TesselListingInOem(result.out)) {
        if (!entry.isValue) {
            listedInOem.push_back(entry.path);
        }
    }
    // The exact key paths, from the listing's indentation.
    {
        std::vector<std::string> stack;
        size_t at = result.out.find('\n') + 1;
        while (at < result.out.size() && result.out[at] != '\n') {
            const size_t end = result.out.find('\n', at);
            std::string_view line(result.out.data() + at, end - at);
            at = end + 1;
            size_t spaces = line.find_first_not_of(' ');
            line.remove_prefix(spaces);
            if (line.ends_with('\\') && line.find("    ") == std::string_view::npos) {
                stack.resize(spaces / 4 - 1);
                stack.emplace_back(line.substr(0, line.size() - 1));
                std::string path;
                for (const std::string& part : stack) {
                    path += (path.empty() ? "" : "\\") + part;
                }
                listed.insert(path);
            }
        }
    }
    const std::string international =
        "International\\\xf0\x9f\x8c\x8e\xf0\x9f\x8c\x8f\xf0\x9f\x8c\x8d";
    EXPECT_TRUE(listed.contains(international));
    // reg export names the keys exactly; reg query in the OEM code page.
    std::set<std::string> exported;
    for (const auto& [path, lines] :
         ExportedTree(RegExport("HKCU\\Control Panel"), u"HKEY_CURRENT_USER\\Control Panel")) {
        if (!path.empty()) {
            exported.insert(path);
        }
    }
    EXPECT_EQ(listed, exported);
    const ProgramResult reg = RunProgram(RegExePath(), {L"query", L"HKCU\\Control Panel", L"/s"});
    ASSERT_EQ(reg.exitCode, 0) << reg.out << reg.err;
    std::vector<std::string> fromReg;
    for (const ListedEntry& entry : RegQueryListing(reg.out, "HKEY_CURRENT_USER\\Control Panel")) {
        if (!entry.isValue) {
            fromReg.push_back(entry.path);
        }
    }
    EXPECT_EQ(listedInOem, fromReg);
    EXPECT_GT(listed.size(), 3u);
}

}  // namespace
}  // namespace win32_reg::test
