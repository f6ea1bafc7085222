// tessel-reg set: every type name and a range of type ids, read back with RegQueryValueExW
// (exact type and bytes) and with Wine's reg; --new and its generated names.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cctype>
#include <regex>
#include <cstring>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "support/value_fixture.h"
#include "tessel/host.h"

namespace win32_reg::test {
namespace {

class WriteTest : public CliTest {};

StoredValue Binary(std::initializer_list<uint8_t> bytes) {
    return BinaryValue(Bytes(bytes));
}

// How reg query prints a stored value: REG_DWORD as 0x and lowercase hex, REG_BINARY as
// upper-case hex, REG_SZ as its (ASCII) text.
std::string RegLine(std::string_view name, const StoredValue& value) {
    std::string line = "    " + (name.empty() ? std::string("(Default)") : std::string(name));
    switch (value.type) {
        case REG_DWORD: {
            uint32_t number = 0;
            std::memcpy(&number, value.bytes.data(), 4);
            char text[16];
            std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(number));
            return line + "    REG_DWORD    " + text;
        }
        case REG_BINARY: {
            std::string hex = Hex(value.bytes);
            for (char& c : hex) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            return line + "    REG_BINARY    " + hex;
        }
        default: {
            std::string text;
            for (size_t i = 0; i + 1 < value.bytes.size(); i += 2) {
                if (value.bytes[i] == 0 && value.bytes[i + 1] == 0) {
                    break;
                }
                text.push_back(static_cast<char>(value.bytes[i]));
            }
            return line + "    REG_SZ    " + text;
        }
    }
}

std::string WithoutTrailingBlanks(std::string line) {
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

struct SetCase {
    std::string name;                // the value's name
    std::vector<std::string> typed;  // the arguments after the name: TYPE DATA or --type-id N DATA
    StoredValue stored;              // what RegQueryValueExW then reads
    uint32_t typeId;                 // what the JSON form reports
    uint32_t size;
};

std::string Hex24() {
    std::string hex;
    for (int i = 1; i <= 24; ++i) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02x", i);
        hex += byte;
    }
    return hex;
}

Bytes Bytes24() {
    Bytes bytes;
    for (uint8_t i = 1; i <= 24; ++i) {
        bytes.push_back(i);
    }
    return bytes;
}

std::vector<SetCase> SetCases() {
    tessel::Host host;
    const StoredValue all = DwordValue(0xFFFFFFFF);
    return {
        // Type names.
        {"Dword", {"dword", "7"}, DwordValue(7), 4, 4},
        {"DwordHex", {"dword", "0xFFFFFFFF"}, all, 4, 4},
        {"DwordMinusOne", {"dword", "-1"}, all, 4, 4},
        {"DwordMin", {"dword", "-2147483648"}, DwordValue(0x80000000), 4, 4},
        {"Qword", {"qword", "0x0102030405060708"}, Binary({8, 7, 6, 5, 4, 3, 2, 1}), 5, 8},
        {"QwordMax", {"qword", "18446744073709551615"}, BinaryValue(Bytes(8, 0xFF)), 5, 8},
        {"BoolTrue", {"bool", "true"}, DwordValue(1), 6, 4},
        {"BoolFalse", {"bool", "false"}, DwordValue(0), 6, 4},
        {"BoolOne", {"bool", "1"}, DwordValue(1), 6, 4},
        {"BoolZero", {"bool", "0"}, DwordValue(0), 6, 4},
        {"BoolWord", {"bool", "TRUE"}, DwordValue(1), 6, 4},
        {"BoolWordFalse", {"bool", "False"}, DwordValue(0), 6, 4},
        {"Uint8", {"uint8", "255"}, DwordValue(255), 2, 1},
        {"Uint16", {"uint16", "0xffff"}, DwordValue(0xFFFF), 3, 2},
        {"Int8Min", {"int8", "-128"}, DwordValue(0xFFFFFF80), 7, 1},
        {"Int8Max", {"int8", "127"}, DwordValue(127), 7, 1},
        {"Int16Min", {"int16", "-32768"}, DwordValue(0xFFFF8000), 17, 2},
        {"Int16Max", {"int16", "32767"}, DwordValue(0x7FFF), 17, 2},
        {"HexUpper", {"uint8", "0X1f"}, DwordValue(31), 2, 1},
        {"LeadingZeros", {"dword", "00012"}, DwordValue(12), 4, 4},
        {"MinusZero", {"int16", "-0"}, DwordValue(0), 17, 2},
        {"Binary", {"binary", "0aFFc3"}, Binary({0x0a, 0xff, 0xc3}), 48, 3},
        {"BinaryEmpty", {"binary", ""}, BinaryValue({}), 48, 0},
        {"Text", {"text", "ANSI text"}, WideValue(u"ANSI text"), 9, 10},
        {"Wtext", {"wtext", "Wide text"}, WideValue(u"Wide text"), 10, 20},
        {"WtextEmpty", {"wtext", ""}, WideValue(u""), 10, 2},
        {"TextEmpty", {"text", ""}, WideValue(u""), 9, 1},
        // Quotes, backslashes and blanks reach the program as they are.
        {"Quote\"Back\\",
         {"wtext", "say \"hi\" C:\\dir\\"},
         WideValue(u"say \"hi\" C:\\dir\\"),
         10,
         34},
        {"Blank name", {"text", " two  blanks "}, WideValue(u" two  blanks "), 9, 14},
        {"", {"wtext", "The default"}, WideValue(u"The default"), 10, 24},
        // Type ids, the data read by the id's class.
        {"Id2", {"--type-id", "2", "200"}, DwordValue(200), 2, 1},
        {"Id3", {"--type-id", "3", "40000"}, DwordValue(40000), 3, 2},
        {"Id8", {"--type-id", "8", "65535"}, DwordValue(0xFFFF), 8, 2},
        {"Id15", {"--type-id", "15", "-1"}, all, 15, 1},
        {"Id17", {"--type-id", "17", "-2"}, DwordValue(0xFFFFFFFE), 17, 2},
        {"Id13", {"--type-id", "13", "4000000000"}, DwordValue(4000000000u), 13, 4},
        {"Id12", {"--type-id", "12", "0x100000002"}, DwordValue(2), 12, 8},
        {"Id6", {"--type-id", "6", "true"}, DwordValue(1), 6, 4},
        {"Id9", {"--type-id", "9", "abc"}, WideValue(u"abc"), 9, 4},
        {"Id10", {"--type-id", "10", "abc"}, WideValue(u"abc"), 10, 8},
        {"Id48", {"--type-id", "48", ""}, BinaryValue({}), 48, 0},
        {"Id5", {"--type-id", "5", "0102030405060708"}, Binary({1, 2, 3, 4, 5, 6, 7, 8}), 5, 8},
        {"Id30",
         {"--type-id", "30", "ffeeddccbbaa9988"},
         Binary({0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa, 0x99, 0x88}),
         30,
         8},
        {"Id51", {"--type-id", "51", Hex24()}, BinaryValue(Bytes24()), 51, 24},
        {"Id56", {"--type-id", "56", "Through a string"}, WideValue(u"Through a string"), 56, 34},
        {"Id58", {"--type-id", "58", "c0ffee"}, Binary({0xc0, 0xff, 0xee}), 58, 3},
        {"Id58Empty", {"--type-id", "58", ""}, BinaryValue({}), 58, 0},
        {"Id56Empty", {"--type-id", "56", ""}, WideValue(u""), 56, 2},
        // A host sample object with the DATA as its payload, stored as the host serializes it.
        {"Id57",
         {"--type-id", "57", "A1b2C3"},
         BinaryValue(SerializedSample(host, {0xa1, 0xb2, 0xc3})),
         57,
         3},
        {"Id57Empty", {"--type-id", "57", ""}, BinaryValue(SerializedSample(host, {})), 57, 0},
    };
}

// Each case written with its JSON report, then the whole key read back: every value with
// RegQueryValueExW and once more with reg query.
TEST_F(WriteTest, EveryTypeNameAndTypeId) {
    const std::vector<SetCase> cases = SetCases();
    for (const SetCase& c : cases) {
        std::vector<std::string> arguments = {"set", "$K\\Set", c.name};
        arguments.insert(arguments.end(), c.typed.begin(), c.typed.end());
        arguments.push_back("--json");
        const std::string json = "{\"path\":" + JsonText(Below("Set")) +
                                 ",\"name\":" + JsonText(c.name) +
                                 ",\"typeId\":" + std::to_string(c.typeId) +
                                 ",\"size\":" + std::to_string(c.size) + "}\n";
        ExpectRun(arguments, {0, json, ""});
        EXPECT_EQ(Stored("Set", c.name), c.stored) << Describe(arguments);
    }

    // Nothing else was written: one value per case.
    RegKey key = OpenIfExists(top(), "Set");
    ASSERT_TRUE(key);
    EXPECT_EQ(ValueCount(key.get()), cases.size());

    // reg lists the values sorted by name, the default value first.
    std::vector<std::pair<std::string, const SetCase*>> sorted;
    for (const SetCase& c : cases) {
        std::string folded = c.name;
        for (char& ch : folded) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        sorted.emplace_back(folded, &c);
    }
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> expected;
    for (const auto& [folded, c] : sorted) {
        expected.push_back(WithoutTrailingBlanks(RegLine(c->name, c->stored)));
    }
    std::vector<std::string> lines;
    for (const std::string& line : RegValueLines({"$K\\Set"})) {
        lines.push_back(WithoutTrailingBlanks(line));
    }
    EXPECT_EQ(lines, expected);
}

// Without --json a set prints nothing; it creates the path's missing keys and replaces a value
// of another type.
TEST_F(WriteTest, CreatesThePathAndReplacesAValue) {
    BuildTree(top(), {{"", {{"Old", WideValue(u"was text")}}}});
    ExpectRun({"set", "$K", "Old", "dword", "9"}, {0, "", ""});
    EXPECT_EQ(Stored("", "Old"), DwordValue(9));
    EXPECT_EQ(ValueCount(top()), 1u);

    ExpectRun({"set", "$K\\A\\B\\C", "Deep", "binary", "01"}, {0, "", ""});
    EXPECT_EQ(Stored("A\\B\\C", "Deep"), Binary({1}));
    EXPECT_TRUE(SameTree({{"", {{"Old", DwordValue(9)}}},
                          {"A", {}},
                          {"A\\B", {}},
                          {"A\\B\\C", {{"Deep", Binary({1})}}}},
                         Snapshot(top())));
}

// After "--" every argument is a name or data, also one that looks like an option.
TEST_F(WriteTest, DoubleDashEndsTheOptions) {
    ExpectRun({"set", "$K", "--", "--dashes", "wtext", "--json"}, {0, "", ""});
    EXPECT_EQ(Stored("", "--dashes"), WideValue(u"--json"));
    ExpectRun({"get", "$K", "--as", "wtext", "--", "--dashes"},
              {0, ValueLine(0, "--dashes", "wtext", "--json"), ""});
    EXPECT_EQ(ValueCount(top()), 1u);
}

// --new writes a value under a generated name, the key's value count then a GUID, and prints
// the name alone.
TEST_F(WriteTest, NewValueNames) {
    const std::regex generated(
        "(\\d{4})__\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    BuildTree(top(), {{"", {{"First", DwordValue(1)}, {"Second", DwordValue(2)}}}});

    const ProgramResult text = Run({"set", "$K", "--new", "dword", "5"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.err, "");
    ASSERT_TRUE(text.out.ends_with("\n")) << text.out;
    const std::string first = text.out.substr(0, text.out.size() - 1);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(first, match, generated)) << first;
    EXPECT_EQ(match[1], "0002");
    EXPECT_EQ(Stored("", first), DwordValue(5));

    const ProgramResult json = Run({"set", "$K", "--json", "--new", "--type-id", "10", "new"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.err, "");
    const std::string head = "{\"path\":" + JsonText(Top()) + ",\"name\":\"";
    const std::string tail = "\",\"typeId\":10,\"size\":8}\n";
    ASSERT_TRUE(json.out.starts_with(head) && json.out.ends_with(tail)) << json.out;
    const std::string second =
        json.out.substr(head.size(), json.out.size() - head.size() - tail.size());
    ASSERT_TRUE(std::regex_match(second, match, generated)) << second;
    EXPECT_EQ(match[1], "0003");
    EXPECT_NE(second.substr(6), first.substr(6)) << "a fresh GUID";
    EXPECT_EQ(Stored("", second), WideValue(u"new"));

    // The two values before, and the two new ones, nothing else.
    std::vector<std::string> names = ValueNames(top());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {first, second, "First", "Second"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace win32_reg::test
