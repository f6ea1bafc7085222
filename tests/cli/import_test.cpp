// tessel-reg import of .reg files (reg export's of the tests' trees and of the prefix's own,
// hand-written REGEDIT4 and UTF-8 files) and of the program's own query --recursive --json
// listings, and set --data-file. What the registry holds afterwards is read back with the
// wide API and compared with reg query /s of a tree the test built itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "support/reg_tool.h"
#include "support/wide_names.h"
#include "tree_views.h"

namespace win32_reg::test {
namespace {

StoredValue Text(std::u16string_view text) {
    return WideValue(text);
}

// REG_SZ, REG_DWORD and REG_BINARY (300 bytes: reg export continues them over lines), names
// and text in several scripts and with quotes and backslashes, default values of both kinds,
// keys three levels deep and one without values.
const Tree TREE = {
    {u"",
     {{u"", Text(u"top default")},
      {u"Count", DwordValue(7)},
      {u"Gr\u00fc\u00dfe", Text(u"w\u00f6rld \u65e5\u672c\u8a9e \U0001F30D")}}},
    {u"\u65e5\u672c\u8a9e",  // 日本語
     {{u"", DwordValue(0xFFFFFFFF)},
      {u"\u041f\u0440\u0438\u0432\u0435\u0442", BinaryValue(Pattern(300))},  // Привет
      {u"Empty", BinaryValue({})}}},
    {u"\u65e5\u672c\u8a9e\\\u0141\u00f3d\u017a",  // 日本語\Łódź
     {{u"quote\"back\\slash", Text(u"a \"b\" \\ c")}, {u"EmptyText", Text(u"")}}},
    {u"ASCII", {}},
};

// The bytes of UTF-16 text as a file holds them.
std::string FileBytes(std::u16string_view text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// UTF-8 text in code page 1252.
std::string Cp1252(std::string_view utf8) {
    const std::wstring wide = WideFromUtf8(utf8);
    std::string out(wide.size(), '\0');
    const int length =
        WideCharToMultiByte(1252, 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                            static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(static_cast<size_t>(length));
    return out;
}

// The values of a tree that the module writes (REG_SZ, REG_DWORD, REG_BINARY), as a copy
// leaves them; how many others there were.
Tree Writable(const Tree& tree, size_t& others) {
    Tree kept;
    for (const auto& [path, values] : tree) {
        KeyValues& out = kept[path];
        for (const auto& [name, value] : values) {
            if (value.type == REG_SZ || value.type == REG_DWORD || value.type == REG_BINARY) {
                out.emplace(name, value);
            } else {
                ++others;
            }
        }
    }
    return ExpectedCopy(kept);
}

class ImportTest : public CliTest {
  protected:
    Tree Held(std::u16string_view path) const { return SnapshotAt(top(), path); }
    // The key below the scratch key as a .reg file names it.
    std::string RegFilePath(std::string_view path) const {
        return "HKEY_CURRENT_USER\\" + scratch_.path() + "\\" + std::string(path);
    }
    // The tree below the scratch key equals `expected`, as the wide API reads it, and as reg
    // query /s lists it beside the same tree built by the test under "Expected".
    void ExpectTree(std::u16string_view path, const Tree& expected) {
        SCOPED_TRACE("the tree at " + Utf8(path));
        EXPECT_TRUE(SameTree(expected, Held(path)));
        BuildTree(top(), Prefixed(expected, u"Expected"));
        const RegToolResult built = RegQueryTree(RegTop() + "\\Expected");
        const RegToolResult imported = RegQueryTree(RegTop() + "\\" + Utf8(path));
        EXPECT_EQ(built.exitCode, 0) << built.output;
        EXPECT_EQ(imported.output, built.output);
        RegDeleteTreeW(top(), L"Expected");
    }
    // The scratch key holds nothing.
    void ExpectNothingWritten() { EXPECT_TRUE(SameTree({{u"", {}}}, Held(u""))); }
};

// What compare says of two trees that hold the same.
const std::string SAME = "0 only in A, 0 only in B, 0 different\n";

// reg export of a tree, imported into another key with --into and, once the tree is gone,
// into its own place: both the same tree, as the wide API and compare see it.
TEST_F(ImportTest, RegExportOfATreeRestoresIt) {
    BuildTree(top(), Prefixed(TREE, u"Source"));
    const std::filesystem::path file = TempFile("tree.reg", FileBytes(RegExport("$K\\Source")));
    ExpectRun({"import", file.string(), "--into", "$K\\Target"}, {});
    ExpectTree(u"Target", TREE);
    ExpectRun({"compare", "$K\\Source", "$K\\Target", "--recursive"}, {0, SAME, ""});
    ASSERT_EQ(RegDeleteTreeW(top(), L"Source"), ERROR_SUCCESS);
    ExpectRun({"import", file.string()}, {});
    ExpectTree(u"Source", TREE);
}

// The prefix's own trees: HKCU\Control Panel (names beyond ASCII) whole, and the environment
// in HKLM, whose REG_EXPAND_SZ values the module cannot write: refused with the file, line and
// value, nothing written; or skipped with --skip-unsupported, each listed.
TEST_F(ImportTest, PrefixTreesWithTypesTheModuleCannotWrite) {
    struct Case {
        const char* regPath;
        std::u16string wideKey;
    };
    const Case cases[] = {
        {"HKCU\\Control Panel", u"Control Panel"},
        {"HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment",
         u"System\\CurrentControlSet\\Control\\Session Manager\\Environment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.regPath);
        const HKEY hive = c.regPath[2] == 'C' ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        size_t others = 0;
        const Tree expected = Writable(SnapshotAt(hive, c.wideKey), others);
        const std::u16string exported = RegExport(c.regPath);
        const std::filesystem::path file = TempFile("prefix.reg", FileBytes(exported));

        // The values that the module cannot write, hex(N) other than hex(3), as the messages
        // name them: line, name, the key below --into, the type.
        const std::map<std::u16string, std::string> types = {{u"0", "REG_NONE"},
                                                             {u"2", "REG_EXPAND_SZ"},
                                                             {u"7", "REG_MULTI_SZ"},
                                                             {u"b", "REG_QWORD"}};
        struct Refused {
            size_t line;
            std::string name;
            std::string key;
            std::string type;
        };
        std::vector<Refused> refused;
        size_t line = 1;
        size_t topLength = 0;
        std::string key;
        for (size_t at = 0; at < exported.size(); ++line) {
            const size_t end = std::min(exported.find(u'\n', at), exported.size());
            std::u16string_view text(exported.data() + at, end - at);
            if (text.ends_with(u'\r')) {
                text.remove_suffix(1);
            }
            at = end + 1;
            if (text.starts_with(u"[")) {
                topLength = topLength == 0 ? text.size() - 1 : topLength;
                key =
                    Top() + "\\Prefix" + Utf8(text.substr(topLength, text.size() - 1 - topLength));
            }
            const size_t hex = text.find(u"\"=hex(");
            if (text.starts_with(u"\"") && hex != std::u16string_view::npos &&
                text.substr(hex + 6, 2) != u"3)") {
                const std::u16string number(text.substr(hex + 6, text.find(u')', hex) - hex - 6));
                ASSERT_TRUE(types.contains(number)) << Utf8(text);
                refused.push_back({line, Utf8(text.substr(1, hex - 1)), key,
                                   "hex(" + Utf8(number) + ") (" + types.at(number) + ")"});
            }
        }
        EXPECT_EQ(refused.size(), others);
        // The environment holds REG_EXPAND_SZ values.
        EXPECT_TRUE(hive == HKEY_CURRENT_USER || !refused.empty());

        const ProgramResult result = Run({"import", file.string(), "--into", "$K\\Prefix"});
        if (refused.empty()) {
            ExpectOutcome(result, {});
        } else {
            const std::string count = refused.size() > 1
                                          ? " (" + std::to_string(refused.size()) + " such values)"
                                          : std::string();
            EXPECT_EQ(result.exitCode, 3);
            const Refused& first = refused.front();
            EXPECT_EQ(result.err, "tessel-reg: import: " + file.string() + ":" +
                                      std::to_string(first.line) + ": \"" + first.name + "\" in " +
                                      first.key + " is " + first.type +
                                      ", a type the module cannot write" + count +
                                      "; nothing written (--skip-unsupported writes the rest)\n");
            ExpectNothingWritten();
            const ProgramResult skipped =
                Run({"import", file.string(), "--into", "$K\\Prefix", "--skip-unsupported"});
            EXPECT_EQ(skipped.exitCode, 3);
            EXPECT_EQ(skipped.out, "");
            std::string lines;
            for (const Refused& value : refused) {
                lines += "tessel-reg: import: " + file.string() + ":" + std::to_string(value.line) +
                         ": skipped \"" + value.name + "\" in " + value.key + ", " + value.type +
                         "\n";
            }
            EXPECT_EQ(skipped.err, lines);
        }
        ExpectTree(u"Prefix", expected);
        EXPECT_GT(expected.size() + others, 1u);
        RegDeleteTreeW(top(), L"Prefix");
    }
}

// A hand-written file: a comment, the default value, escapes, hex data continued over lines,
// a value and a key deleted, a value deleted that is not there. `a` and `b` are names that
// the file's encoding holds.
std::string HandWritten(std::string_view header, std::string_view top, std::string_view a,
                        std::string_view b) {
    const std::string key = "[" + std::string(top);
    return std::string(header) + "\r\n\r\n; written by hand\r\n" + key +
           "]\r\n"
           "@=\"default \\\"text\\\"\"\r\n\"" +
           std::string(a) + "\"=\"w\xc3\xb6rld \\\\ " + std::string(b) +
           "\"\r\n"
           "\"Old\"=-\r\n"
           "\"Bin\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
           "  16,17,fe,FF\r\n"
           "\"Zahl\" = dword:0000002a\r\n\r\n" +
           "[-" + std::string(top) + "\\Gone]\r\n\r\n" + key + "\\" + std::string(b) +
           "]\r\n\"Missing\"=-\r\n\"Wert\"=dword:ffffffff\r\n";
}

// What the scratch key holds at "Hand" before the file, and after it.
Tree HandBefore() {
    return {{u"", {{u"Old", Text(u"old")}, {u"Keep", DwordValue(2)}}},
            {u"Gone", {{u"x", DwordValue(1)}}},
            {u"Gone\\Deep", {}}};
}

Tree HandAfter(std::u16string_view a, std::u16string_view b) {
    Bytes bin = Pattern(0x18);
    bin.push_back(0xfe);
    bin.push_back(0xff);
    return {{u"",
             {{u"", Text(u"default \"text\"")},
              {std::u16string(a), Text(u"w\u00f6rld \\ " + std::u16string(b))},
              {u"Bin", BinaryValue(bin)},
              {u"Zahl", DwordValue(42)},
              {u"Keep", DwordValue(2)}}},
            {std::u16string(b), {{u"Wert", DwordValue(0xFFFFFFFF)}}}};
}

TEST_F(ImportTest, HandWrittenFiles) {
    const std::string five = "Windows Registry Editor Version 5.00";
    // 日本語, Привет; Straße and Ärger for code page 1252.
    const std::string nihongo = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";
    const std::string privet = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
    const std::string strasse =
        "Stra\xc3\x9f"
        "e";
    const std::string aerger = "\xc3\x84rger";
    struct Case {
        const char* what;
        std::string header;
        bool bom;
        bool ansi;        // the file in code page 1252 instead of UTF-8
        bool systemPage;  // tessel-reg-acp, in the system's code page
        bool into;        // the file names another key, which --into moves to "Hand"
        std::string a;
        std::string b;
    };
    const Case cases[] = {
        {"UTF-8", five, false, false, false, false, nihongo, privet},
        {"UTF-8 with a byte order mark, --into", five, true, false, false, true, nihongo, privet},
        {"REGEDIT4 in the ANSI code page", "REGEDIT4", false, true, false, false, strasse, aerger},
        {"REGEDIT4 by the program in the system's code page", "REGEDIT4", false, true, true, true,
         strasse, aerger},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildTree(top(), Prefixed(HandBefore(), u"Hand"));
        std::string file =
            HandWritten(c.header, RegFilePath(c.into ? "Elsewhere" : "Hand"), c.a, c.b);
        if (c.ansi) {
            file = Cp1252(file);
        }
        if (c.bom) {
            file = "\xEF\xBB\xBF" + file;
        }
        if (c.systemPage) {
            UseSystemCodePage();
        }
        std::vector<std::string> arguments = {"import", TempFile("hand.reg", file).string()};
        if (c.into) {
            arguments.insert(arguments.end(), {"--into", "$K\\Hand"});
        }
        ExpectRun(arguments, {});
        ExpectTree(u"Hand", HandAfter(Utf16(c.a), Utf16(c.b)));
        EXPECT_FALSE(WideKeyExists(top(), L"Elsewhere"));
        RegDeleteTreeW(top(), L"Hand");
    }
}

// --dry-run prints each key, its values and what goes, in the file's order, and writes
// nothing.
TEST_F(ImportTest, DryRunWritesNothing) {
    BuildTree(top(), Prefixed(HandBefore(), u"Hand"));
    const std::string privet = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
    const std::filesystem::path file = TempFile(
        "dry.reg",
        HandWritten("Windows Registry Editor Version 5.00", RegFilePath("Hand"), "A", privet));
    const std::string hand = RegFilePath("Hand");
    ExpectRun(
        {"import", file.string(), "--dry-run"},
        {0,
         "write " + hand + "\n" + ValueLine(1, "", "wtext", "default \"text\"") +
             ValueLine(1, "A", "wtext", "w\xc3\xb6rld \\ " + privet) + "    Old    delete\n" +
             ValueLine(1, "Bin", "binary", "000102030405060708090a0b0c0d0e0f1011121314151617feff") +
             ValueLine(1, "Zahl", "dword", "42") + "delete " + hand + "\\Gone\n" + "write " + hand +
             "\\" + privet + "\n" + "    Missing    delete\n" +
             ValueLine(1, "Wert", "dword", "4294967295"),
         ""});
    EXPECT_TRUE(SameTree(Prefixed(HandBefore(), u"Hand"), Held(u"")));
}

// A file that is no .reg file or listing, or has a line that is none of its forms, is refused
// with its file and line before anything of it is written.
TEST_F(ImportTest, MalformedFilesAreRefusedWhole) {
    const std::string five = "Windows Registry Editor Version 5.00\r\n\r\n";
    const std::string key = "[" + RegFilePath("Bad") + "]\r\n\"Good\"=dword:00000001\r\n";
    struct Case {
        std::string file;
        int line;
        std::string message;
    };
    const Case cases[] = {
        {"REGEDIT5\r\n" + key, 1,
         "not a .reg file: the first line is neither \"Windows Registry Editor Version 5.00\" nor "
         "\"REGEDIT4\""},
        {five + "\"Early\"=dword:00000001\r\n" + key, 3, "a value before the first key"},
        {five + key + "[" + RegFilePath("Bad\\Open") + "\r\n", 5,
         "a key line that does not end with \"]\""},
        {five + key + "\"Bin\"=hex:01,02,\\\r\n  03,4g\r\n", 6,
         "hex data that is not bytes of two hex digits separated by commas"},
        {five + key + "\"Esc\"=\"a \\q\"\r\n", 5, "an unknown escape \\q in a text"},
        {five + key + "\"Open\"=\"no end\r\n", 5, "a text without its closing quote"},
        {five + key + "\"D\"=dword:123456789\r\n", 5,
         "dword data of \"D\" that is not 1 to 8 hex digits"},
        {five + key + "\"S\"=str:\"x\"\r\n", 5,
         "value data of \"S\" that is neither \"text\", dword:, hex: nor hex(N):"},
        {five + "[HKEY_CURRENT_USER]\r\n", 3,
         "the key \"HKEY_CURRENT_USER\" names no key below its hive"},
        {"{\n  \"path\": " + JsonText(Top() + "\\Bad") + ",\n  \"values\": [,]\n}\n", 3,
         "not a JSON document (a syntax error)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path file = TempFile("bad.reg", c.file);
        ExpectRun({"import", file.string()},
                  {3, "",
                   "tessel-reg: import: " + file.string() + ":" + std::to_string(c.line) + ": " +
                       c.message + "\n"});
        ExpectNothingWritten();
    }
}

// What the registry would refuse is found before anything is written: a file that deletes a
// key, writes part of another and then holds such a line leaves the registry as it was, and
// --dry-run refuses it the same way. The message names the file, the line and what is wrong.
TEST_F(ImportTest, WhatTheRegistryWouldRefuseIsRefusedBeforeAnyWrite) {
    const std::u16string path = u"HKEY_CURRENT_USER\\" + Utf16(scratch_.path());
    const std::u16string head = u"Windows Registry Editor Version 5.00\r\n\r\n[-" + path +
                                u"\\Old]\r\n\r\n[" + path + u"\\Old]\r\n\"New\"=dword:00000001\r\n";
    const std::u16string longName(256, u'n');
    const std::u16string longValue(16384, u'v');
    std::u16string deep = path;
    for (int level = 0; level < 513; ++level) {
        deep += u"\\d";
    }
    struct Case {
        const char* what;
        std::u16string lines;  // after the head, from line 7
        std::string message;
    };
    const Case cases[] = {
        // Below the first name reg takes "A\\B" for A\B; right after the hive it names nothing.
        {"an empty key name", u"[HKEY_CURRENT_USER\\\\" + Utf16(scratch_.path()) + u"]\r\n",
         "has an empty key name (two backslashes in a row)"},
        {"a zero character in a key path",
         u"[" + path + u"\\A" + std::u16string(1, u'\0') + u"B]\r\n", "has a zero character"},
        {"a key name of 256 characters", u"[" + path + u"\\" + longName + u"]\r\n",
         "has a key name longer than the 255 characters the registry holds"},
        {"a path of 513 levels", u"[" + deep + u"]\r\n",
         "is deeper than the 512 levels the registry holds"},
        {"a value name of 16384 characters", u"\"" + longValue + u"\"=dword:00000001\r\n",
         "is longer than the 16383 characters the registry holds"},
        {"a zero character in a text", u"\"Z\"=\"a" + std::u16string(1, u'\0') + u"b\"\r\n",
         "the text of \"Z\" has a zero character, which would end it early"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildTree(top(), {{u"Old", {{u"Kept", DwordValue(7)}}}});
        const Tree before = Held(u"");
        const std::filesystem::path file =
            TempFile("refused.reg", FileBytes(u"\xfeff" + head + c.lines));
        for (bool dryRun : {true, false}) {
            std::vector<std::string> arguments = {"import", file.string()};
            if (dryRun) {
                arguments.push_back("--dry-run");
            }
            const ProgramResult result = Run(arguments);
            EXPECT_EQ(result.exitCode, 3) << result.err;
            EXPECT_EQ(result.out, "");
            EXPECT_TRUE(result.err.starts_with("tessel-reg: import: " + file.string() + ":7: "))
                << result.err;
            EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
            EXPECT_TRUE(SameTree(before, Held(u""))) << "nothing deleted or written";
        }
        RegDeleteTreeW(top(), nullptr);
    }
}

// Key paths longer than the 260 characters of the module's ANSI calls are opened a part at a
// time, as the other commands open them: a key name of 255 characters and 30 levels of short
// names are imported whole, as reg import writes them.
TEST_F(ImportTest, LongKeyPathsAreImported) {
    const std::u16string path = u"HKEY_CURRENT_USER\\" + Utf16(scratch_.path());
    const std::u16string longName = u"\u00e9" + std::u16string(254, u'l');
    std::u16string levels = u"Deep";
    for (int level = 0; level < 30; ++level) {
        levels += u"\\level" + Utf16(std::to_string(level));
    }
    const std::u16string text = u"\xfeffWindows Registry Editor Version 5.00\r\n\r\n[" + path +
                                u"\\" + longName + u"]\r\n\"N\"=dword:00000002\r\n\r\n[" + path +
                                u"\\" + levels + u"]\r\n\"D\"=\"deep\"\r\n";
    const std::filesystem::path file = TempFile("long.reg", FileBytes(text));
    ExpectRun({"import", file.string()}, {});
    const Tree held = Held(u"");
    ASSERT_TRUE(held.contains(longName));
    EXPECT_EQ(held.at(longName).at(u"N"), DwordValue(2));
    ASSERT_TRUE(held.contains(levels));
    EXPECT_EQ(held.at(levels).at(u"D"), Text(u"deep"));
    // [-KEY] of the same paths removes them again.
    const std::u16string removal = u"\xfeffWindows Registry Editor Version 5.00\r\n\r\n[-" + path +
                                   u"\\" + longName + u"]\r\n\r\n[-" + path + u"\\Deep]\r\n";
    ExpectRun({"import", TempFile("remove.reg", FileBytes(removal)).string()}, {});
    ExpectNothingWritten();
}

// query --recursive --json is a backup: imported into another key, from a file and from the
// standard input, and into its own key once that is gone, it gives the same tree. Control
// characters in text travel through the listing's escapes.
TEST_F(ImportTest, JsonListingRestoresTheTree) {
    Tree tree = TREE;
    tree[u"ASCII"][u"Controls"] = Text(u"line\r\nnext\ttab\b\f\x01 end");
    BuildTree(top(), Prefixed(tree, u"Source"));
    const ProgramResult listing = Run({"query", "$K\\Source", "--recursive", "--json"});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_NE(listing.out.find("\"data\":\"line\\u000d\\nnext\\ttab\\u0008\\u000c\\u0001 end\""),
              std::string::npos)
        << listing.out;
    const std::filesystem::path file = TempFile("listing.json", listing.out);

    ExpectRun({"import", file.string(), "--into", "$K\\FromFile"}, {});
    ExpectTree(u"FromFile", tree);
    ExpectRun({"compare", "$K\\Source", "$K\\FromFile", "--recursive"}, {0, SAME, ""});
    {
        SCOPED_TRACE("from stdin");
        ExpectOutcome(RunWithInput({"import", "-", "--into", "$K\\FromStdin"}, listing.out), {});
        ExpectTree(u"FromStdin", tree);
    }
    ASSERT_EQ(RegDeleteTreeW(top(), L"Source"), ERROR_SUCCESS);
    ExpectRun({"import", file.string()}, {});
    ExpectTree(u"Source", tree);
}

// A listing's qword (REG_QWORD) is a type the module cannot write: refused, or skipped.
// REG_SZ given as hex(1) bytes is text the module writes; --into moves keys that spell their
// hive and names otherwise than the file's first key does.
TEST_F(ImportTest, TextInHexAndKeysInAnySpellingOfTheFirstKey) {
    const std::string scratch = scratch_.path();
    std::string upper = scratch;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + scratch +
        "\\From]\r\n\"s\"=hex(1):61,00,e9,00,00,00\r\n\"t\"=hex(1):62,00\r\n\r\n[HKCU\\" + upper +
        "\\FROM\\Sub]\r\n\"n\"=dword:00000003\r\n\r\n[hkey_current_user\\" + scratch +
        "\\from\\Sub\\Deeper]\r\n";
    const std::filesystem::path file = TempFile("hex1.reg", text);
    ExpectRun({"import", file.string(), "--into", "$K\\Into"}, {});
    const Tree held = Held(u"Into");
    ASSERT_TRUE(held.contains(u"")) << "the first key";
    EXPECT_EQ(held.at(u"").at(u"s"), Text(u"a\u00e9"));
    EXPECT_EQ(held.at(u"").at(u"t"), Text(u"b"));
    ASSERT_TRUE(held.contains(u"Sub"));
    EXPECT_EQ(held.at(u"Sub").at(u"n"), DwordValue(3));
    EXPECT_TRUE(held.contains(u"Sub\\Deeper"));
    EXPECT_FALSE(KeyExists(top(), "From")) << "nothing written where the file names";
}

// Comments where reg takes them: lines that begin with ";" or "#", and ";" after a value's
// data and after the backslash that continues hex data. The same file, imported by Wine's reg
// into a key of its own, gives the same tree.
TEST_F(ImportTest, CommentsWhereRegTakesThem) {
    const auto file = [this](const std::string& key) {
        return "Windows Registry Editor Version 5.00\r\n\r\n; a comment\r\n# another\r\n[" +
               RegFilePath(key) +
               "]\r\n\"t\"=\"x\";after the text\r\n\"d\"=dword:01020304 ;after the dword\r\n"
               "\"b\"=hex:01,02,\\ ;after the backslash\r\n  03,04\r\n  # not a comment inside\r\n"
               "\"s\"=\"semi;colon\"\r\n";
    };
    // "# not a comment inside" is a line of its own after the hex data: a comment too.
    const std::filesystem::path mine = TempFile("mine.reg", file("Mine"));
    const std::filesystem::path theirs = TempFile("theirs.reg", file("Theirs"));
    ExpectRun({"import", mine.string()}, {});
    const RegToolResult reg = RunRegTool("import \"" + theirs.string() + "\"");
    ASSERT_EQ(reg.exitCode, 0) << reg.output;
    const Tree expected = {{u"",
                            {{u"t", Text(u"x")},
                             {u"d", DwordValue(0x01020304)},
                             {u"b", BinaryValue({1, 2, 3, 4})},
                             {u"s", Text(u"semi;colon")}}}};
    EXPECT_TRUE(SameTree(expected, Held(u"Mine")));
    EXPECT_TRUE(SameTree(Held(u"Theirs"), Held(u"Mine")));
}

// A key name that begins with a backslash names no hive in a .reg file: reg refuses it, and so
// does import, writing and deleting nothing (the command line's HKEY_LOCAL_MACHINE is not the
// file's).
TEST_F(ImportTest, AKeyWithALeadingBackslashIsRefused) {
    for (const char* line :
         {"[\\Software\\Win32RegCliBackslash]", "[-\\Software\\Win32RegCliBackslash]"}) {
        SCOPED_TRACE(line);
        const std::filesystem::path file =
            TempFile("backslash.reg", "Windows Registry Editor Version 5.00\r\n\r\n" +
                                          std::string(line) + "\r\n\"v\"=dword:00000001\r\n");
        const ProgramResult result = Run({"import", file.string()});
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_NE(result.err.find(":3: the key \"\\Software\\Win32RegCliBackslash\" begins with a "
                                  "backslash"),
                  std::string::npos)
            << result.err;
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Win32RegCliBackslash"));
        ExpectNothingWritten();
    }
}

// A listing nested deeper than the registry's 512 levels is refused whole, without running
// the reader out of stack, real run and --dry-run alike.
TEST_F(ImportTest, JsonListingDeeperThanTheRegistryIsRefused) {
    std::string listing = "{\"path\":" + JsonText(Top() + "\\Deep") + ",\"values\":[],\"keys\":[";
    std::string closing;
    for (int level = 0; level < 2000; ++level) {
        listing += "{\"name\":\"d\",\"values\":[],\"keys\":[";
        closing += "]}";
    }
    listing += closing + "]}";
    const std::filesystem::path file = TempFile("deep.json", listing);
    for (const char* dryRun : {"--dry-run", "--json"}) {
        const ProgramResult result = Run({"import", file.string(), dryRun});
        EXPECT_EQ(result.exitCode, 3) << result.err.substr(0, 200);
        EXPECT_NE(result.err.find("is deeper than the 512 levels the registry holds"),
                  std::string::npos)
            << result.err.substr(0, 200);
        ExpectNothingWritten();
    }
}

TEST_F(ImportTest, JsonListingWithAQword) {
    const Tree tree = {{u"", {{u"Q", QwordValue(5)}, {u"Z\u00e4hler", DwordValue(3)}}}};
    BuildTree(top(), Prefixed(tree, u"Source"));
    const ProgramResult listing = Run({"query", "$K\\Source", "--recursive", "--json"});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    const std::filesystem::path file = TempFile("qword.json", listing.out);
    const std::string into = Top() + "\\Copy";
    ExpectRun({"import", file.string(), "--into", "$K\\Copy"},
              {3, "",
               "tessel-reg: import: " + file.string() + ": /values/0: \"Q\" in " + into +
                   " is qword (type id 5), a type the module cannot write; nothing written "
                   "(--skip-unsupported writes the rest)\n"});
    EXPECT_TRUE(Held(u"Copy").empty());
    ExpectRun({"import", file.string(), "--into", "$K\\Copy", "--skip-unsupported"},
              {3, "",
               "tessel-reg: import: " + file.string() + ": /values/0: skipped \"Q\" in " + into +
                   ", qword (type id 5)\n"});
    ExpectTree(u"Copy", {{u"", {{u"Z\u00e4hler", DwordValue(3)}}}});
}

// Values of types the module does not name are listed as "other", without a type id: import
// names them with that reason, and --skip-unsupported writes the rest and lists each.
TEST_F(ImportTest, JsonListingWithTypesTheModuleDoesNotName) {
    const Tree tree = {{u"",
                        {{u"A multi", {REG_MULTI_SZ, WideBytes(std::u16string(u"x\0y\0\0", 5))}},
                         {u"B none", {REG_NONE, Bytes{1, 2}}},
                         {u"C count", DwordValue(3)},
                         {u"D short", {REG_DWORD, Bytes{1, 2, 3}}}}}};
    BuildTree(top(), Prefixed(tree, u"Source"));
    const ProgramResult listing = Run({"query", "$K\\Source", "--recursive", "--json"});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    const std::filesystem::path file = TempFile("other.json", listing.out);
    const std::string into = Top() + "\\Copy";
    // One form of data per type label: a dword not of 4 bytes has a label of its own.
    EXPECT_NE(listing.out.find("{\"name\":\"D short\",\"type\":\"dword-bytes\",\"typeId\":4,"
                               "\"data\":\"010203\"}"),
              std::string::npos)
        << listing.out;
    ExpectRun({"query", "$K\\Source"},
              {0,
               Top() + "\\Source\n" + ValueLine(1, "A multi", "other", "780079000000") +
                   ValueLine(1, "B none", "other", "0102") + ValueLine(1, "C count", "dword", "3") +
                   ValueLine(1, "D short", "dword-bytes", "010203") + CountsTail(4, 0),
               ""});
    const std::string other = "other (a type the module does not name)";
    ExpectRun({"import", file.string(), "--into", "$K\\Copy"},
              {3, "",
               "tessel-reg: import: " + file.string() + ": /values/0: \"A multi\" in " + into +
                   " is " + other +
                   ", a type the module cannot write (3 such values); nothing written "
                   "(--skip-unsupported writes the rest)\n"});
    EXPECT_TRUE(Held(u"Copy").empty());
    ExpectRun({"import", file.string(), "--into", "$K\\Copy", "--skip-unsupported"},
              {3, "",
               "tessel-reg: import: " + file.string() + ": /values/0: skipped \"A multi\" in " +
                   into + ", " + other + "\n" + "tessel-reg: import: " + file.string() +
                   ": /values/1: skipped \"B none\" in " + into + ", " + other + "\n" +
                   "tessel-reg: import: " + file.string() + ": /values/3: skipped \"D short\" in " +
                   into + ", dword-bytes (a REG_DWORD of 3 bytes)\n"});
    ExpectTree(u"Copy", {{u"", {{u"C count", DwordValue(3)}}}});
}

// set --data-file: a binary block of 1 MiB, which no command line holds, UTF-8 text beyond
// ASCII, and numbers as their text, from a file and from the standard input.
TEST_F(ImportTest, SetDataFromAFileOrStdin) {
    const Bytes mebibyte = Pattern(1 << 20);
    const std::string big(mebibyte.begin(), mebibyte.end());
    const std::string text = "w\xc3\xb6rld \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8c\x8d\nline 2\n";
    struct Case {
        const char* type;
        std::string content;
        StoredValue expected;
    };
    const Case cases[] = {
        {"binary", big, BinaryValue(mebibyte)},
        {"wtext", text, Text(Utf16(text))},
        {"text", "\xEF\xBB\xBF" + text, Text(Utf16(text))},
        {"dword", " 4294967295\r\n", DwordValue(0xFFFFFFFF)},
        {"bool", "true\n", DwordValue(1)},
    };
    for (const Case& c : cases) {
        for (const bool fromStdin : {false, true}) {
            SCOPED_TRACE(std::string(c.type) + (fromStdin ? " from stdin" : " from a file"));
            const std::string name = std::string("V-\xc3\xa4-") + c.type + (fromStdin ? "-in" : "");
            const ProgramResult result =
                fromStdin ? RunWithInput({"set", "$K", name, c.type, "--data-file", "-"}, c.content)
                          : Run({"set", "$K", name, c.type, "--data-file",
                                 TempFile("data", c.content).string()});
            ExpectOutcome(result, {});
            EXPECT_EQ(Stored("", name), c.expected);
        }
    }
    // Refused as DATA would be, or as a file that is not there; nothing written.
    const std::filesystem::path missing = TempFile("missing", "");
    std::filesystem::remove(missing);
    EXPECT_EQ(
        ExpectUsageError(Run({"set", "$K", "N", "dword", "--data-file", missing.string()}), "set"),
        "cannot read the data file " + missing.string() + " (Windows error 2)");
    EXPECT_EQ(ExpectUsageError(
                  RunWithInput({"set", "$K", "N", "dword", "--data-file", "-"}, "4x\n"), "set"),
              "DATA \"4x\" is not a number");
    EXPECT_EQ(
        ExpectUsageError(Run({"set", "$K", "N", "wtext", "--data-file", "-", "extra"}), "set"),
        "unexpected argument \"extra\"");
    EXPECT_EQ(ExpectUsageError(
                  RunWithInput({"set", "$K", "N", "wtext", "--data-file", "-"}, "\xff\xfe"), "set"),
              "the data file is not UTF-8 text");
    EXPECT_EQ(Stored("", "N"), std::nullopt);
}

// Keys below earlier keys, deletions of a key written before and of one above it, keys written
// again after their deletion, and keys elsewhere, in any spelling: the tree reg import leaves.
TEST_F(ImportTest, KeysDeletedAndWrittenAgainInTheFilesOrder) {
    const std::string nihongo = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";
    const std::string t = RegFilePath("T");
    const std::string upper = "HKEY_CURRENT_USER\\" + scratch_.path() + "\\t";
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n[" + t + "]\r\n\"a\"=dword:00000001\r\n\r\n[" +
        t + "\\" + nihongo + "]\r\n\"b\"=dword:00000002\r\n\r\n[-" + t + "\\" + nihongo +
        "]\r\n\r\n[" + upper + "\\" + nihongo + "\\C]\r\n\"c\"=dword:00000003\r\n\r\n[" + t +
        "\\E]\r\n\r\n[-" + upper + "]\r\n\r\n[" + t + "\\D]\r\n\"d\"=dword:00000004\r\n\r\n[" +
        RegFilePath("Other") + "]\r\n\"o\"=dword:00000005\r\n\r\n[" + t + "\\D\\F]\r\n";
    const std::filesystem::path file = TempFile("order.reg", text);
    ExpectRun({"import", file.string()}, {});
    const Tree expected = {{u"", {}},
                           {u"T", {}},
                           {u"T\\D", {{u"d", DwordValue(4)}}},
                           {u"T\\D\\F", {}},
                           {u"Other", {{u"o", DwordValue(5)}}}};
    EXPECT_TRUE(SameTree(expected, Held(u"")));
    ASSERT_EQ(RegDeleteTreeW(top(), nullptr), ERROR_SUCCESS);
    RegImport(text);
    EXPECT_TRUE(SameTree(expected, Held(u"")));
}

// --clean empties the key the file's first key goes to before anything is written: what the
// key held before is gone, what the file holds is there; --dry-run says so and writes nothing; a
// file with a key outside the first one is refused whole.
TEST_F(ImportTest, CleanEmptiesTheDestinationFirst) {
    const std::string nihongo = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";
    const Tree before = {{u"", {{u"Old", Text(u"old")}, {u"\u65e5", DwordValue(1)}}},
                         {u"Stale", {{u"x", DwordValue(1)}}},
                         {u"Stale\\Deep", {}},
                         {u"\u65e5\u672c\u8a9e", {{u"Old", DwordValue(2)}}}};
    const Tree after = {{u"", {{u"New", Text(u"new")}}},
                        {u"\u65e5\u672c\u8a9e", {{u"V", DwordValue(3)}}}};
    const auto file = [&](std::string_view top) {
        const std::string key = "[" + std::string(top);
        return "Windows Registry Editor Version 5.00\r\n\r\n" + key +
               "]\r\n\"New\"=\"new\"\r\n\r\n" + key + "\\" + nihongo +
               "]\r\n\"V\"=dword:00000003\r\n";
    };
    struct Case {
        const char* what;
        std::string fileTop;
        bool into;
    };
    const Case cases[] = {{"the file's own key", RegFilePath("Dest"), false},
                          {"--into", RegFilePath("Elsewhere"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildTree(top(), Prefixed(before, u"Dest"));
        const std::filesystem::path path = TempFile("clean.reg", file(c.fileTop));
        std::vector<std::string> arguments = {"import", path.string(), "--clean"};
        if (c.into) {
            arguments.insert(arguments.end(), {"--into", "$K\\Dest"});
        }
        std::vector<std::string> dry = arguments;
        dry.push_back("--dry-run");
        const std::string dest = c.into ? Top() + "\\Dest" : RegFilePath("Dest");
        ExpectRun(
            dry, {0,
                  "empty " + dest + "\nwrite " + dest + "\n" + ValueLine(1, "New", "wtext", "new") +
                      "write " + dest + "\\" + nihongo + "\n" + ValueLine(1, "V", "dword", "3"),
                  ""});
        EXPECT_TRUE(SameTree(before, Held(u"Dest")));
        ExpectRun(arguments, {});
        ExpectTree(u"Dest", after);
        EXPECT_FALSE(WideKeyExists(top(), L"Elsewhere"));
        RegDeleteTreeW(top(), L"Dest");
    }
    // A key of the file outside its first key: --clean would empty one key for another's sake.
    BuildTree(top(), Prefixed(before, u"Dest"));
    const std::string outside = file(RegFilePath("Dest")) + "\r\n[" + RegFilePath("Other") +
                                "]\r\n\"W\"=dword:00000004\r\n";
    const std::filesystem::path path = TempFile("outside.reg", outside);
    for (bool dryRun : {false, true}) {
        std::vector<std::string> arguments = {"import", path.string(), "--clean"};
        if (dryRun) {
            arguments.push_back("--dry-run");
        }
        ExpectRun(arguments,
                  {3, "",
                   "tessel-reg: import: " + path.string() + ":9: the key \"" +
                       RegFilePath("Other") + "\" is not below the file's first key \"" +
                       RegFilePath("Dest") + "\", which --clean empties; nothing written\n"});
        EXPECT_TRUE(SameTree(Prefixed(before, u"Dest"), Held(u"")));
    }
}

// A write the registry refuses although the plan passed (here: a key below a volatile key,
// which must be volatile too) stops the import with the file, the line, the key and what was
// written before it; the keys before it stay written, nothing after it is.
TEST_F(ImportTest, AFailureDuringTheWritesSaysWhatWasWritten) {
    RegKey volatileKey;
    ASSERT_EQ(RegCreateKeyExW(top(), L"Vol\u00e1til", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, volatileKey.Out(), nullptr),
              ERROR_SUCCESS);
    const std::string volatileName = "Vol\xc3\xa1til";
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n[" + RegFilePath("A") +
        "]\r\n\"a\"=dword:00000001\r\n\r\n[" + RegFilePath("B") +
        "]\r\n\"b\"=dword:00000002\r\n\r\n[" + RegFilePath(volatileName + "\\Child") +
        "]\r\n\"c\"=dword:00000003\r\n\r\n[" + RegFilePath("D") + "]\r\n\"d\"=dword:00000004\r\n";
    const std::filesystem::path path = TempFile("failing.reg", text);
    const ProgramResult result = Run({"import", path.string()});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              ModuleError("import", "ERR_UNEXPECTED", 0x80000040, ERROR_CHILD_MUST_BE_VOLATILE,
                          path.string() + ":9: writing " + RegFilePath(volatileName + "\\Child") +
                              " failed; the file's 2 keys before it were written "
                              "whole"));
    const Tree expected = {{u"", {}},
                           {u"A", {{u"a", DwordValue(1)}}},
                           {u"B", {{u"b", DwordValue(2)}}},
                           {u"Vol\u00e1til", {}}};
    EXPECT_TRUE(SameTree(expected, Held(u"")));
}

// import's arguments: FILE, --into PATH, and options that belong to it alone.
TEST_F(ImportTest, ImportUsage) {
    EXPECT_EQ(ExpectUsageError(Run({"import"}), "import"), "missing FILE");
    EXPECT_EQ(ExpectUsageError(Run({"import", "x.reg", "--into", "Software\\X"}), "import"),
              "\"Software\\X\": unknown hive \"Software\": begin the path with a hive "
              "(hkcu\\..., hklm\\...) or a backslash");
    EXPECT_EQ(ExpectUsageError(Run({"set", "$K", "N", "dword", "1", "--dry-run"}), "set"),
              "--dry-run does not apply to set");
    const ProgramResult help = Run({"import", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tessel-reg import FILE")) << help.out;
    const ProgramResult missing = Run({"import", "no-such-file.reg"});
    ExpectOutcome(
        missing,
        {3, "", "tessel-reg: import: no-such-file.reg: cannot be read (Windows error 2)\n"});
}

}  // namespace
}  // namespace win32_reg::test
