// Trees whose keys and values are named in every script, end to end: set, get, query
// --recursive, copy, clean and delete reach each entry by its own name, beside ASCII siblings
// and beside entries that the code page 1252 forms of those names would collide with. What
// the program prints is compared with the registry as the wide API reads it and with reg; what
// the registry holds afterwards is read back with the wide API and reg export.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_fixture.h"
#include "unicode_tree.h"

namespace win32_reg::test {
namespace {

StoredValue Text(std::u16string_view text) {
    return WideValue(text);
}

StoredValue Expand(std::u16string_view text) {
    return {REG_EXPAND_SZ, WideBytes(text)};
}

StoredValue Qword(uint64_t number) {
    return {REG_QWORD, BytesOf(&number, sizeof number)};
}

// CJK, Cyrillic, Latin letters that best-fit to ASCII look-alikes in code page 1252, a
// character beyond the basic plane (a surrogate pair), ASCII siblings, and "??", the 1252 best
// fit of 日本, beside 日本 at the key and at the value level.
const UnicodeTree kTree = {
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
     {{u"Binary", BinaryValue({1, 2, 0xfe})}, {u"Q", Qword(0x0102030405060708)}}},
    {u"\u041f\u0440\u0438\u0432\u0435\u0442\\Lodz", {{u"\u0141\u00f3d\u017a", DwordValue(4)}}},
    {u"ASCII", {{u"Name", Text(u"text")}}},
};

// The tree's paths in UTF-8, for the program's arguments.
const std::string kNihongo = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";             // 日本語
const std::string kNihon = "\xe6\x97\xa5\xe6\x9c\xac";                           // 日本
const std::string kPrivet = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";  // Привет
const std::string kLodz = "\xc5\x81\xc3\xb3\x64\xc5\xba";                        // Łódź
const std::string kEarth = "\xf0\x9f\x8c\x8d";                                   // 🌍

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

class NamesTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        BuildUnicodeTree(top(), Prefixed(kTree, u"Tree"));
    }
    static UnicodeTree Prefixed(const UnicodeTree& tree, std::u16string_view prefix) {
        UnicodeTree moved{{u"", {}}};
        for (const auto& [path, values] : tree) {
            moved[path.empty() ? std::u16string(prefix) : std::u16string(prefix) + u"\\" + path] =
                values;
        }
        return moved;
    }
    UnicodeTree Held(std::u16string_view path) const { return SnapshotUnicode(top(), path); }
    // reg export's view of a key below the scratch key, against the tree expected there.
    void ExpectExported(const std::string& path, const UnicodeTree& expected) {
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
    OwnedKey tree = OpenKey(top(), "Tree");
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
    ExpectRun({"query", "$K\\Tree\\" + kPrivet + "\\" + kLodz, "--json"},
              {0,
               "{\"path\":" + JsonText(Below("Tree\\" + kPrivet + "\\" + kLodz)) +
                   ",\"values\":[{\"name\":\"Lodz\",\"type\":\"wtext\",\"typeId\":10,"
                   "\"data\":\"Lodz\"}],\"keys\":[{\"name\":\"" +
                   kEarth + "\"}],\"valueCount\":1,\"keyCount\":1}\n",
               ""});
    ExpectRun({"query", "$K\\Tree\\" + kPrivet + "\\Lodz", "--json"},
              {0,
               "{\"path\":" + JsonText(Below("Tree\\" + kPrivet + "\\Lodz")) +
                   ",\"values\":[{\"name\":\"" + kLodz +
                   "\",\"type\":\"dword\",\"typeId\":4,\"data\":4}],\"keys\":[],"
                   "\"valueCount\":1,\"keyCount\":0}\n",
               ""});
    // A query only reads.
    EXPECT_TRUE(SameUnicodeTree(Prefixed(kTree, u"Tree"), Held(u"")));
}

}  // namespace
}  // namespace win32_reg::test
