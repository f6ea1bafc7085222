// tessel-reg export: the file against reg export's of the same tree, byte for byte where the
// module reads every value as reg does; what it leaves out and says; the round trips through
// tessel-reg import and reg import, read back with the wide API; the file it replaces.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli_fixture.h"
#include "tree_views.h"

namespace win32_reg::test {
namespace {

StoredValue Text(std::u16string_view text) {
    return WideValue(text);
}

// Values that the module reads as reg export does, in every script: text with quotes,
// backslashes and line ends, the default value, a dword, a qword, binary
// data long enough to go over several lines (and after a long name), empty binary and empty
// text, keys three levels deep and one without values.
const Tree EXACT = {
    {u"",
     {{u"", Text(u"top default")},
      {u"Count", DwordValue(0x0102a0ff)},
      {u"Gr\u00fc\u00dfe", Text(u"w\u00f6rld \u65e5\u672c\u8a9e \U0001F30D")},
      {u"lines", Text(u"one\r\ntwo\nthree \"q\" \\ end")},
      {u"Q", QwordValue(0x0102030405060708)}}},
    {u"\u65e5\u672c\u8a9e",  // 日本語
     {{u"", DwordValue(0xFFFFFFFF)},
      {u"\u041f\u0440\u0438\u0432\u0435\u0442", BinaryValue(Pattern(300))},  // Привет
      {u"a name long enough to push its data to the next line right away, or nearly",
       BinaryValue(Pattern(40))},
      {u"Empty", BinaryValue({})},
      {u"EmptyText", Text(u"")}}},
    {u"\u65e5\u672c\u8a9e\\\u0141\u00f3d\u017a\\\U0001F30D",  // 日本語\Łódź\🌍
     {{u"quote\"back\\slash", Text(u"a \"b\" \\ c")}}},
    {u"\u65e5\u672c\u8a9e\\\u0141\u00f3d\u017a", {}},
    {u"ASCII", {}},
};

// Values the module cannot read as reg export writes them: REG_EXPAND_SZ (read as text), text
// with a zero inside or without its terminating zero (kept as hex(1): with every byte), and types
// it does not name, left out. And a REG_DWORD of 3 bytes, which reg export writes as dword: of 4
// (the fourth from beyond the data) and export as its 3 bytes.
const Tree INEXACT = {
    {u"",
     {{u"Expand", {REG_EXPAND_SZ, WideBytes(u"%SystemRoot%\\\u0141\u00f3d\u017a")}},
      {u"Hidden", {REG_SZ, WideBytes(std::u16string(u"ab\0secret", 9))}},
      {u"Open", WideValue(u"no end")},
      {u"Unended", WideValue(u"no \u00e9nd", false)},
      {u"\u65e5\u672c", {REG_MULTI_SZ, WideBytes(std::u16string(u"a\0b\0", 4))}},
      {u"None", {REG_NONE, {1, 2}}},
      {u"Short", {REG_DWORD, {1, 2, 3}}}}},
};

// The file's bytes as UTF-16 text, its byte order mark included.
std::u16string FileText(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                             static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return text;
}

std::string FileBytes(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

class ExportTest : public CliTest {
  protected:
    Tree Held(std::u16string_view path) const { return SnapshotAt(top(), path); }
    // A path for the export to write, removed when the test ends.
    std::filesystem::path OutFile(std::string_view tag) {
        const std::filesystem::path file = TempFile(tag, "");
        std::filesystem::remove(file);
        return file;
    }
    // The export of `path` (as tessel-reg takes it), expecting exit 0 and nothing said.
    std::u16string Exported(const std::string& path, std::string_view tag) {
        const std::filesystem::path file = OutFile(tag);
        ExpectRun({"export", path, file.string()}, {});
        return FileText(file);
    }
};

// Byte for byte what reg export writes, for the tests' tree of every script and for two of
// Wine's own trees (hkcu\Control Panel, whose names go beyond the basic plane, and the
// machine's classes); every key spelled with its hive's long name, whatever the path's
// spelling.
TEST_F(ExportTest, WritesWhatRegExportWrites) {
    BuildTree(top(), Prefixed(EXACT, u"Tree"));
    const std::u16string ours = Exported(Top() + "\\Tree", "tree.reg");
    EXPECT_EQ(Utf8(ours), Utf8(RegExport("$K\\Tree")));
    EXPECT_TRUE(ours.starts_with(u"\uFEFFWindows Registry Editor Version 5.00\r\n\r\n[HKEY_"));
    EXPECT_TRUE(ours.ends_with(u"\r\n\r\n"));

    // Another spelling of the same key: a short hive name in another case, a trailing backslash.
    const std::string other = "HKCU" + Top().substr(4) + "\\Tree\\";
    EXPECT_EQ(Utf8(Exported(other, "spelled.reg")), Utf8(ours));

    struct Case {
        const char* path;
        const char* regPath;
    };
    for (const Case& c : {Case{"hkcu\\Control Panel", "HKCU\\Control Panel"},
                          Case{"hklm\\Software\\Classes", "HKLM\\Software\\Classes"}}) {
        SCOPED_TRACE(c.path);
        const std::u16string wine = RegExport(c.regPath);
        EXPECT_EQ(Utf8(Exported(c.path, "wine.reg")), Utf8(wine));
        EXPECT_GT(wine.size(), 1000u);
    }
}

// What the module cannot read as reg does: REG_EXPAND_SZ as "text", text beyond its first zero
// or without one as hex(1):, and each value of a type the module does not name left out with
// one stderr line, exit 3; reg import of the file restores all that was written.
TEST_F(ExportTest, WhatTheModuleCannotTellApart) {
    BuildTree(top(), Prefixed(INEXACT, u"Tree"));
    const std::filesystem::path file = OutFile("inexact.reg");
    const std::string key = Top() + "\\Tree";
    ExpectRun({"export", key, file.string()},
              {3, "",
               "tessel-reg: export: left out value HKEY_CURRENT_USER\\" + scratch_.path() +
                   "\\Tree\\None: of a type the module does not name, which a .reg file cannot "
                   "be told\n"
                   "tessel-reg: export: left out value HKEY_CURRENT_USER\\" +
                   scratch_.path() +
                   "\\Tree\\\xe6\x97\xa5\xe6\x9c\xac: of a type the module "
                   "does not name, which a .reg file cannot be told\n"});
    // In JSON: the counts on stdout, one object a value left out on stderr.
    const std::string left = "HKEY_CURRENT_USER\\" + scratch_.path() + "\\Tree\\";
    const std::string why = "of a type the module does not name, which a .reg file cannot be told";
    ExpectRun({"export", key, file.string(), "--force", "--json"},
              {3,
               "{\"path\":" + JsonText(key) + ",\"file\":" + JsonText(file.string()) +
                   ",\"keyCount\":1,\"valueCount\":5,\"leftOut\":2}\n",
               "{\"skipped\":{\"command\":\"export\",\"value\":" + JsonText(left + "None") +
                   ",\"message\":" + JsonText(why) + "}}\n" +
                   "{\"skipped\":{\"command\":\"export\",\"value\":" +
                   JsonText(left + "\xe6\x97\xa5\xe6\x9c\xac") + ",\"message\":" + JsonText(why) +
                   "}}\n"});
    const ExportedKeys exported =
        ExportedTree(FileText(file), Utf16("HKEY_CURRENT_USER\\" + scratch_.path() + "\\Tree"));
    const ExportedKeys expected = {
        {"",
         {"\"Expand\"=\"%SystemRoot%\\\\\xc5\x81\xc3\xb3\x64\xc5\xba\"",
          "\"Hidden\"=hex(1):61,00,62,00,00,00,73,00,65,00,63,00,72,00,65,00,74,00,00,00",
          "\"Open\"=\"no end\"", "\"Short\"=hex(4):01,02,03",
          "\"Unended\"=hex(1):6e,00,6f,00,20,00,e9,00,6e,00,64,00"}}};
    EXPECT_EQ(exported, expected);

    ASSERT_EQ(RegDeleteTreeW(top(), L"Tree"), ERROR_SUCCESS);
    const ProgramResult reg = RunProgram(RegExePath(), {L"import", file.wstring()});
    ASSERT_EQ(reg.exitCode, 0) << reg.out << reg.err;
    const Tree restored = {
        {u"",
         {{u"Expand", Text(u"%SystemRoot%\\\u0141\u00f3d\u017a")},
          {u"Hidden", {REG_SZ, WideBytes(std::u16string(u"ab\0secret", 9))}},
          {u"Open", Text(u"no end")},
          {u"Short", {REG_DWORD, {1, 2, 3}}},
          // reg import ends the text of a hex(1): with a zero.
          {u"Unended", WideValue(u"no \u00e9nd")}}},
    };
    EXPECT_TRUE(SameTree(restored, Held(u"Tree")));
}

// The tree without the values the module does not write: a REG_DWORD not of 4 bytes, and
// every type but REG_SZ, REG_DWORD and REG_BINARY.
Tree Writable(const Tree& tree) {
    Tree kept = tree;
    for (auto& [path, values] : kept) {
        std::erase_if(values, [](const auto& entry) {
            const StoredValue& value = entry.second;
            return (value.type != REG_SZ && value.type != REG_DWORD && value.type != REG_BINARY) ||
                   (value.type == REG_DWORD && value.bytes.size() != 4);
        });
    }
    return kept;
}

// export, then import into another key and, once the tree is gone, reg import into its own
// place: the same tree each time, as the wide API reads it. On the tests' tree of the types the
// module writes and on copies of Wine's hkcu\Control Panel and hklm\Software\Classes (8000
// keys).
TEST_F(ExportTest, RoundTripsThroughImportAndRegImport) {
    BuildTree(top(), Prefixed(Writable(EXACT), u"Tree"));
    BuildTree(top(), Prefixed(Writable(SnapshotAt(HKEY_CURRENT_USER, u"Control Panel")), u"Panel"));
    BuildTree(top(),
              Prefixed(Writable(SnapshotAt(HKEY_LOCAL_MACHINE, u"Software\\Classes")), u"Classes"));
    for (const std::u16string tree : {u"Tree", u"Panel", u"Classes"}) {
        SCOPED_TRACE(Utf8(tree));
        const Tree before = Held(tree);
        const std::filesystem::path file = OutFile("round.reg");
        ExpectRun({"export", Below(Utf8(tree)), file.string()}, {});

        ExpectRun({"import", file.string(), "--into", "$K\\Target"}, {});
        EXPECT_TRUE(SameTree(before, Held(u"Target")));
        ASSERT_EQ(RegDeleteTreeW(top(), L"Target"), ERROR_SUCCESS);

        ASSERT_EQ(RegDeleteTreeW(top(), reinterpret_cast<const wchar_t*>(tree.c_str())),
                  ERROR_SUCCESS);
        const ProgramResult reg = RunProgram(RegExePath(), {L"import", file.wstring()});
        ASSERT_EQ(reg.exitCode, 0) << reg.out << reg.err;
        EXPECT_TRUE(SameTree(before, Held(tree)));
        EXPECT_GT(before.size(), 3u);
    }
}

// A file that exists is replaced only with --force (nobody is at a console here); a refused or
// failed export leaves it as it was, and a key that is not there writes no file.
TEST_F(ExportTest, AFileThatExistsAndAKeyThatDoesNot) {
    BuildTree(top(), {{u"", {{u"v", DwordValue(1)}}}});
    const std::filesystem::path file = TempFile("exists.reg", "keep me");
    ExpectRun({"export", Top(), file.string()},
              {3, "",
               "tessel-reg: export: " + file.string() +
                   " exists: nothing written (--force replaces it)\n"});
    EXPECT_EQ(FileBytes(file), "keep me");
    ExpectRun({"export", Below("Missing"), file.string(), "--force"},
              {1, "", ModuleError("export", KEY_NOT_FOUND, 2, "key not found")});
    EXPECT_EQ(FileBytes(file), "keep me");
    ExpectRun({"export", Top(), file.string(), "--force"}, {});
    EXPECT_EQ(Utf8(FileText(file)), Utf8(RegExport("$K")));

    const std::filesystem::path missing = OutFile("missing.reg");
    ExpectRun({"export", Below("Missing"), missing.string()},
              {1, "", ModuleError("export", KEY_NOT_FOUND, 2, "key not found")});
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_FALSE(Stored("Missing", "").has_value());
    // A folder that is not there: the error, and no file.
    const std::filesystem::path nowhere = file.parent_path() / "no such folder" / "x.reg";
    const ProgramResult result = Run({"export", Top(), nowhere.string()});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(result.err.starts_with("tessel-reg: export: " + nowhere.string() +
                                       ": cannot be written (Windows error "))
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    // No file of the program's own is left in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("trg")) << entry.path();
    }
}

// The 32-bit view's key of a path below HKEY_LOCAL_MACHINE\Software, not the 64-bit one's; the
// JSON summary.
TEST_F(ExportTest, ViewAndJson) {
    MachineScratch machine;
    for (const auto& [path, value] : {std::pair{machine.Path64(), 64u}, {machine.Path32(), 32u}}) {
        RegKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, WideFromUtf8(path).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, key.Out(), nullptr),
                  ERROR_SUCCESS);
        const DWORD data = value;
        ASSERT_EQ(RegSetValueExW(key.get(), L"bits", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&data), sizeof data),
                  ERROR_SUCCESS);
    }
    const std::filesystem::path file = OutFile("view.reg");
    ExpectRun({"export", machine.Text(), file.string(), "--view", "32", "--json"},
              {0,
               "{\"path\":" + JsonText(machine.Text()) + ",\"file\":" + JsonText(file.string()) +
                   ",\"keyCount\":1,\"valueCount\":1,\"leftOut\":0}\n",
               ""});
    EXPECT_EQ(Utf8(FileText(file)),
              "\xef\xbb\xbfWindows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\" +
                  machine.name() + "]\r\n\"bits\"=dword:00000020\r\n\r\n");
}

TEST_F(ExportTest, ExportUsage) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"export", "$K"}, "missing FILE"},
        {{"export", "$K", ""}, "empty FILE"},
        {{"export", "$K", "-"}, "export writes a file: \"-\" names none (the file is UTF-16)"},
        {{"export", "$K", "x.reg", "--writable"},
         "--writable does not apply to export, which only reads: it never creates a key"},
        {{"export", "$K", "x.reg", "--clean"},
         "--clean does not apply to export: only set, import and copy's destination empty their "
         "key "
         "first"},
        {{"export", "$K", "x.reg", "y.reg"}, "unexpected argument \"y.reg\""},
        {{"export", "$K", "x.reg", "--recursive"}, "--recursive does not apply to export"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.arguments));
        EXPECT_EQ(ExpectUsageError(Run(c.arguments), "export"), c.message);
    }
    EXPECT_FALSE(std::filesystem::exists("x.reg"));
}

}  // namespace
}  // namespace win32_reg::test
