// tessel-reg get: every --as form on values of each registry type, with the type the module
// reported, in text and JSON.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_fixture.h"
#include "support/value_fixture.h"
#include "tessel/host.h"

namespace win32_reg::test {
namespace {

const uint64_t QWORD_DATA = 0x8877665544332211ull;

class GetTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        tessel::Host host;
        BuildTree(top(), {{"",
                           {{"", WideValue(u"Def")},
                            {"Title", WideValue(u"Hello")},
                            {"Count", DwordValue(7)},
                            {"Bin", BinaryValue({1, 2, 0xff})},
                            {"Q", {REG_QWORD, BytesOf(&QWORD_DATA, sizeof QWORD_DATA)}},
                            {"List", {REG_MULTI_SZ, WideBytes(std::u16string_view(u"a\0b\0", 4))}},
                            {"Empty", WideValue(u"")},
                            {"Sample", BinaryValue(SerializedSample(host, {0x5a, 0, 0xa5}))}}}});
    }
};

struct GetCase {
    std::string name;
    std::vector<std::string> options;  // --as FORM and any object option
    std::string type;                  // the reported type's name
    uint32_t typeId;                   // 0: none ("other")
    uint32_t size;
    std::string data;      // as the text line shows it
    std::string jsonData;  // as the JSON document holds it
};

std::vector<GetCase> GetCases() {
    const std::string qword = std::to_string(QWORD_DATA);
    return {
        // Text: the raw path shows it as query does, read again as wide text (10); the ANSI
        // paths report 9; the size counts the zero.
        {"Title", {}, "wtext", 10, 12, "Hello", "\"Hello\""},
        {"Title", {"--as", "raw"}, "wtext", 10, 12, "Hello", "\"Hello\""},
        {"Title", {"--as", "text"}, "text", 9, 6, "Hello", "\"Hello\""},
        {"Title", {"--as", "wtext"}, "wtext", 10, 12, "Hello", "\"Hello\""},
        {"Title", {"--as", "string"}, "wtext", 10, 12, "Hello", "\"Hello\""},
        {"Title", {"--as", "buffer"}, "text", 9, 6, "Hello", "\"Hello\""},
        {"Empty", {"--as", "wtext"}, "wtext", 10, 2, "", "\"\""},
        {"Empty", {"--as", "text"}, "text", 9, 1, "", "\"\""},
        // Numbers and bytes keep their reported type whatever was asked.
        {"Count", {}, "dword", 4, 4, "7", "7"},
        {"Count", {"--as", "text"}, "dword", 4, 4, "7", "7"},
        {"Count", {"--as", "buffer"}, "dword", 4, 4, "7", "7"},
        {"Bin", {}, "binary", 48, 3, "0102ff", "\"0102ff\""},
        {"Bin", {"--as", "text"}, "binary", 48, 3, "0102ff", "\"0102ff\""},
        {"Bin", {"--as", "buffer"}, "binary", 48, 3, "0102ff", "\"0102ff\""},
        {"Q", {}, "qword", 5, 8, qword, qword},
        {"Q", {"--as", "buffer"}, "qword", 5, 8, qword, qword},
        // A type the module has no id for keeps the requested one, whatever it was: "other",
        // with no type id, and the bytes of the raw read (the ANSI form of the list) in hex.
        {"List", {}, "other", 0, 5, "6100620000", "\"6100620000\""},
        {"List", {"--as", "text"}, "other", 0, 5, "6100620000", "\"6100620000\""},
        {"List", {"--as", "buffer"}, "other", 0, 5, "6100620000", "\"6100620000\""},
        // A host sample object rebuilt from the value: its payload; the size counts the
        // serialized form.
        {"Sample", {"--as", "object"}, "binary", 48, 19, "5a00a5", "\"5a00a5\""},
        // The default value, read as query reads it, with or without --empty-name-any-type.
        {"", {}, "wtext", 10, 8, "Def", "\"Def\""},
        {"", {"--as", "wtext"}, "wtext", 10, 8, "Def", "\"Def\""},
        {"", {"--as", "text"}, "text", 9, 4, "Def", "\"Def\""},
        {"", {"--empty-name-any-type"}, "wtext", 10, 8, "Def", "\"Def\""},
    };
}

TEST_F(GetTest, EveryForm) {
    for (const GetCase& c : GetCases()) {
        std::vector<std::string> arguments = {"get", "$K", c.name};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ExpectRun(arguments, {0, ValueLine(0, c.name, c.type, c.data), ""});
        arguments.push_back("--json");
        ExpectRun(arguments,
                  {0,
                   "{\"path\":" + JsonText(Top()) + ",\"name\":" + JsonText(c.name) +
                       ",\"type\":" + JsonText(c.type) +
                       (c.typeId == 0 ? "" : ",\"typeId\":" + std::to_string(c.typeId)) +
                       ",\"size\":" + std::to_string(c.size) + ",\"data\":" + c.jsonData + "}\n",
                   ""});
    }
}

// Forms other than text read the default value only with --empty-name-any-type: the module's
// refusal, which the error line explains.
TEST_F(GetTest, DefaultValueInAnotherForm) {
    const std::string why =
        "the module reads the default value only as text without --empty-name-any-type";
    ExpectRun({"get", "$K", "", "--as", "buffer"},
              {3, "", ModuleError("get", BAD_PARAMETER, 0, why)});
    ExpectRun({"get", "$K", "", "--as", "buffer", "--json"},
              {3, "", JsonModuleError("get", BAD_PARAMETER, 0, why)});
}

}  // namespace
}  // namespace win32_reg::test
