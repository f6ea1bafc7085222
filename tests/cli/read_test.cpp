// Values that Wine's reg wrote (reg add, reg import of both file forms), read back with
// tessel-reg query: each registry type shown as its reported type with its exact data.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_fixture.h"

namespace win32_reg::test {
namespace {

class ReadTest : public CliTest {
  protected:
    // The ANSI bytes of a value as the raw read sees them.
    std::string AnsiHex(std::string_view name) {
        const std::optional<StoredValue> value = ReadStored(top(), name, QueryWith::Ansi);
        EXPECT_TRUE(value.has_value()) << name;
        return value ? Hex(value->bytes) : std::string();
    }
};

// One value of each type reg add has; the data goes through reg's command line, blanks and
// backslashes included.
TEST_F(ReadTest, QueryShowsEveryTypeRegAdds) {
    const std::vector<std::vector<std::string>> adds = {
        {"/ve", "/d", "Default text"},
        {"/v", "Binary", "/t", "REG_BINARY", "/d", "0aFF10"},
        {"/v", "Dword", "/t", "REG_DWORD", "/d", "4294967295"},
        {"/v", "Expand", "/t", "REG_EXPAND_SZ", "/d", "%SystemRoot%\\x y"},
        {"/v", "Multi", "/t", "REG_MULTI_SZ", "/d", "one\\0two"},
        {"/v", "None", "/t", "REG_NONE", "/d", "0102"},
        {"/v", "Qword", "/t", "REG_QWORD", "/d", "0x1122334455667788"},
        {"/v", "Text", "/t", "REG_SZ", "/d", "Hello world"},
    };
    for (std::vector<std::string> add : adds) {
        add.insert(add.begin(), {"add", "$K"});
        add.push_back("/f");
        const ProgramResult result = Reg(add);
        ASSERT_EQ(result.exitCode, 0) << Describe(add) << ": " << result.out << result.err;
    }
    // reg's own view first: the values are there with their types.
    const std::vector<std::string> regLines = RegValueLines({"$K"});
    ASSERT_EQ(regLines.size(), 8u);
    EXPECT_EQ(regLines[0], "    (Default)    REG_SZ    Default text");
    EXPECT_EQ(regLines[2], "    Dword    REG_DWORD    0xffffffff");

    // REG_MULTI_SZ and REG_NONE keep the requested id 1; their bytes are what the raw read
    // delivers: the ANSI form of the list, the bytes of REG_NONE as stored.
    const std::string multi = AnsiHex("Multi");
    EXPECT_EQ(multi, "6f6e650074776f0000");
    const std::string none = Hex(Stored("", "None")->bytes);
    const std::string text =
        Top() + "\n" + ValueLine(1, "", "wtext", "Default text") +
        ValueLine(1, "Binary", "binary", "0aff10") + ValueLine(1, "Dword", "dword", "4294967295") +
        ValueLine(1, "Expand", "wtext", "%SystemRoot%\\x y") +
        ValueLine(1, "Multi", "other", multi) + ValueLine(1, "None", "other", none) +
        ValueLine(1, "Qword", "qword", "1234605616436508552") +
        ValueLine(1, "Text", "wtext", "Hello world") + CountsTail(8, 0);
    ExpectRun({"query", "$K"}, {0, text, ""});

    auto value = [](std::string_view name, std::string_view type, int id, std::string data) {
        return "{\"name\":" + JsonText(name) + ",\"type\":" + JsonText(type) +
               (id == 0 ? "" : ",\"typeId\":" + std::to_string(id)) + ",\"data\":" + data + "}";
    };
    const std::string json = "{\"path\":" + JsonText(Top()) + ",\"values\":[" +
                             value("", "wtext", 10, "\"Default text\"") + "," +
                             value("Binary", "binary", 48, "\"0aff10\"") + "," +
                             value("Dword", "dword", 4, "4294967295") + "," +
                             value("Expand", "wtext", 10, JsonText("%SystemRoot%\\x y")) + "," +
                             value("Multi", "other", 0, JsonText(multi)) + "," +
                             value("None", "other", 0, JsonText(none)) + "," +
                             value("Qword", "qword", 5, "1234605616436508552") + "," +
                             value("Text", "wtext", 10, "\"Hello world\"") +
                             "],\"keys\":[],\"valueCount\":8,\"keyCount\":0}\n";
    ExpectRun({"query", "$K", "--json"}, {0, json, ""});
}

// A .reg file of the current form (UTF-16LE with its byte order mark), with a tree, quotes and
// backslashes in names and data, non-ASCII text and empty values, read back recursively.
TEST_F(ReadTest, RecursiveQueryOfAnImportedUnicodeFile) {
    const std::u16string file =
        u"\xfeffWindows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" +
        Wide(scratch_.path()) +
        u"]\r\n"
        u"@=\"Top default\"\r\n"
        u"\"Bin\"=hex:de,ad,be,ef\r\n"
        u"\"Count\"=dword:0000002a\r\n"
        u"\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
        u"\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
        u"\"None\"=hex(0):01,02,03\r\n"
        u"\"Quote\\\"Back\\\\\"=\"say \\\"hi\\\" C:\\\\dir\"\r\n"
        u"\"Qword\"=hex(b):88,77,66,55,44,33,22,11\r\n"
        u"\"Unicode\"=\"Gr\u00fc\u00dfe \u20ac \u65e5\u672c\"\r\n"
        u"\r\n[HKEY_CURRENT_USER\\" +
        Wide(scratch_.path()) +
        u"\\Child]\r\n"
        u"\"Level\"=dword:00000001\r\n"
        u"\r\n[HKEY_CURRENT_USER\\" +
        Wide(scratch_.path()) +
        u"\\Child\\Grandchild]\r\n"
        u"\"Empty\"=\"\"\r\n"
        u"\"EmptyBin\"=hex:\r\n\r\n";
    const Bytes bytes = WideBytes(file, false);
    RegImport(std::string(bytes.begin(), bytes.end()));

    // What reg import stored, read with the Win32 API.
    ASSERT_EQ(Stored("", "Quote\"Back\\"), WideValue(u"say \"hi\" C:\\dir"));
    ASSERT_EQ(Stored("", "Unicode"), WideValue(u"Gr\u00fc\u00dfe \u20ac \u65e5\u672c"));
    ASSERT_EQ(Stored("", "None"), (StoredValue{REG_NONE, {1, 2, 3}}));
    ASSERT_EQ(Stored("Child\\Grandchild", "EmptyBin"), BinaryValue({}));

    const std::string unicode =
        "Gr\xc3\xbc\xc3\x9f"
        "e \xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac";
    const std::string text =
        Top() + "\n" + ValueLine(1, "", "wtext", "Top default") +
        ValueLine(1, "Bin", "binary", "deadbeef") + ValueLine(1, "Count", "dword", "42") +
        ValueLine(1, "Expand", "wtext", "%A%") + ValueLine(1, "Multi", "other", "6100620000") +
        ValueLine(1, "None", "other", "010203") +
        ValueLine(1, "Quote\"Back\\", "wtext", "say \"hi\" C:\\dir") +
        ValueLine(1, "Qword", "qword", "1234605616436508552") +
        ValueLine(1, "Unicode", "wtext", unicode) + KeyLine(1, "Child") +
        ValueLine(2, "Level", "dword", "1") + KeyLine(2, "Grandchild") +
        ValueLine(3, "Empty", "wtext", "") + ValueLine(3, "EmptyBin", "binary", "") +
        CountsTail(12, 2);
    ExpectRun({"query", "$K", "--recursive"}, {0, text, ""});

    // Without --recursive: the sub-key line alone.
    const std::string flat =
        text.substr(0, text.find(KeyLine(1, "Child"))) + KeyLine(1, "Child") + CountsTail(9, 1);
    ExpectRun({"query", "$K"}, {0, flat, ""});
}

// A file of the older form: ANSI text under "REGEDIT4".
TEST_F(ReadTest, QueryOfAnImportedAnsiFile) {
    const std::string file = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + scratch_.path() +
                             "\\Old]\r\n"
                             "\"Number\"=dword:ffffffff\r\n"
                             "\"Plain\"=\"plain text\"\r\n"
                             "\"Raw\"=hex:00,01,7f,80,ff\r\n\r\n";
    RegImport(file);
    ASSERT_EQ(Stored("Old", "Plain"), WideValue(u"plain text"));

    const std::string text = Below("Old") + "\n" + ValueLine(1, "Number", "dword", "4294967295") +
                             ValueLine(1, "Plain", "wtext", "plain text") +
                             ValueLine(1, "Raw", "binary", "00017f80ff") + CountsTail(3, 0);
    ExpectRun({"query", "$K\\Old"}, {0, text, ""});
}

// Values another program may have left: numbers of an unusual size, text with a zero inside or
// without its terminating zero, a type the module has no id for, a default value that is not
// text.
TEST_F(ReadTest, UnusualValues) {
    const uint32_t bigEndian = 0x01020304;
    BuildTree(top(),
              {{"",
                {{"", DwordValue(5)},
                 {"BigEndian", {REG_DWORD_BIG_ENDIAN, BytesOf(&bigEndian, 4)}},
                 {"ShortDword", {REG_DWORD, {1, 2}}},
                 {"ShortQword", {REG_QWORD, {1, 2, 3, 4}}},
                 {"Unterminated", WideValue(u"abc", false)},
                 {"ZeroInside", {REG_SZ, WideBytes(std::u16string_view(u"ab\0cd", 5))}}}},
               {"Multi", {{"", {REG_MULTI_SZ, WideBytes(std::u16string_view(u"x\0", 2))}}}}});
    ExpectRun({"query", "$K", "--recursive"},
              {0,
               Top() + "\n" + ValueLine(1, "", "dword", "5") +
                   ValueLine(1, "BigEndian", "other", "04030201") +
                   ValueLine(1, "ShortDword", "dword-bytes", "0102") +
                   ValueLine(1, "ShortQword", "qword-bytes", "01020304") +
                   ValueLine(1, "Unterminated", "wtext", "abc") +
                   ValueLine(1, "ZeroInside", "wtext", "ab") + KeyLine(1, "Multi") +
                   ValueLine(2, "", "other", "780000") + CountsTail(7, 1),
               ""});
    // --empty-name-any-type reads the default value raw: the same lines.
    ExpectRun({"query", "$K\\Multi", "--empty-name-any-type", "--json"},
              {0,
               "{\"path\":" + JsonText(Below("Multi")) +
                   ",\"values\":[{\"name\":\"\",\"type\":\"other\","
                   "\"data\":\"780000\"}],\"keys\":[],\"valueCount\":1,\"keyCount\":0}\n",
               ""});
}

}  // namespace
}  // namespace win32_reg::test
