// The command line beyond the paths: commands in any letter case, the options each command's
// help lists, which it takes, against those it refuses, and the numbers of the integer types
// at their boundaries.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace win32_reg::test {
namespace {

class ArgumentsTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        BuildTree(top(), layout_);
    }
    const Tree layout_ = {{"", {{"Keep", DwordValue(1)}, {"Ключ", WideValue(u"значение")}}},
                          {"Sub", {{"Also", WideValue(u"kept")}}}};
};

// Every command in other letter cases does what it does in lower case; options keep theirs,
// and only ASCII letters fold.
TEST_F(ArgumentsTest, CommandsInAnyLetterCase) {
    const std::string listing = Run({"query", "$K"}).out;
    ExpectRun({"QUERY", "$K"}, {0, listing, ""});
    ExpectRun({"Query", "$K"}, {0, listing, ""});
    ExpectRun({"GeT", "$K", "Ключ"}, {0, ValueLine(0, "Ключ", "wtext", "значение"), ""});
    ExpectRun({"SET", "$K\\Neu", "Wert", "dword", "3"}, {0, "", ""});
    EXPECT_EQ(Stored("Neu", "Wert"), DwordValue(3));
    ExpectRun({"CoPy", "$K\\Sub", "$K\\Kopie"}, {0, "", ""});
    EXPECT_EQ(Stored("Kopie", "Also"), WideValue(u"kept"));
    ExpectRun({"Delete", "$K\\Kopie"}, {0, "", ""});
    EXPECT_FALSE(KeyExists(top(), "Kopie"));
    ExpectRun({"CLEAN", "$K\\Neu"}, {0, "", ""});
    EXPECT_EQ(Stored("Neu", "Wert"), std::nullopt);
    EXPECT_TRUE(KeyExists(top(), "Neu"));

    EXPECT_EQ(ExpectUsageError(Run({"query", "$K", "--JSON"}), "query"), "unknown option --JSON");
    // U+017F (long s) folds to S in Unicode's case rules, not in the program's.
    EXPECT_EQ(ExpectUsageError(Run({"ſet", "$K", "V", "dword", "1"}), ""),
              "unknown command \"ſet\"");
    Tree expected = layout_;
    expected["Neu"] = {};
    EXPECT_TRUE(SameTree(expected, Snapshot(top())));
}

// The options a help text names ("--name").
std::set<std::string> OptionsIn(const std::string& help) {
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z0-9-]*");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
         it != std::sregex_iterator(); ++it) {
        options.insert(it->str());
    }
    return options;
}

// Each command takes every option its help lists (the run is no usage error) and refuses every
// other option of the program's help; --help and --version, which the program's help lists for
// any command line, aside.
TEST_F(ArgumentsTest, EachCommandTakesExactlyTheOptionsItsHelpLists) {
    const std::set<std::string> all = OptionsIn(Run({"--help"}).out);
    ASSERT_GE(all.size(), 14u);
    // A value for the options that take one.
    const std::map<std::string, std::string> values = {{"--view", "64"},    {"--trace", "200"},
                                                       {"--as", "raw"},     {"--type-id", "4"},
                                                       {"--value", "Keep"}, {"--into", "$K\\Into"}};
    const std::string dataFile = TempFile("data", "1").string();
    const std::string regFile =
        TempFile("import.reg", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n").string();
    // A run of each command that an option is added to; set's --type-id and --new take the
    // place of its TYPE or NAME.
    const std::map<std::string, std::vector<std::string>> runs = {
        {"query", {"query", "$K"}},
        {"get", {"get", "$K", "Keep"}},
        {"set", {"set", "$K\\Sub", "V", "dword", "1"}},
        {"delete", {"delete", "$K", "--value", "Keep"}},
        {"clean", {"clean", "$K\\Sub"}},
        {"copy", {"copy", "$K\\Sub", "$K\\Copy"}},
        {"import", {"import", regFile, "--into", "$K\\Into", "--dry-run"}},
    };
    for (const auto& [command, run] : runs) {
        const std::set<std::string> listed = OptionsIn(Run({command, "--help"}).out);
        for (const std::string& option : all) {
            if (option == "--help" || option == "--version") {
                continue;
            }
            std::vector<std::string> arguments = run;
            if (option == "--type-id") {
                arguments = {command, "$K\\Sub", "V", "--type-id", "4", "1"};
            } else if (option == "--new") {
                arguments = {command, "$K\\Sub", "--new", "dword", "1"};
            } else if (option == "--data-file") {
                arguments = {command, "$K\\Sub", "V", "dword", "--data-file", dataFile};
            } else if (option == "--values" && command == "delete") {
                arguments = {command, "$K\\Sub", "--values"};  // in place of --value NAME
            } else {
                arguments.push_back(option);
                if (values.contains(option)) {
                    arguments.push_back(values.at(option));
                }
            }
            SCOPED_TRACE("tessel-reg " + Describe(arguments));
            BuildTree(top(), layout_);
            const ProgramResult result = Run(arguments);
            if (listed.contains(option)) {
                EXPECT_NE(result.exitCode, 2) << result.err;
                EXPECT_FALSE(result.err.starts_with("tessel-reg: usage:")) << result.err;
            } else {
                EXPECT_TRUE(ExpectUsageError(result, command)
                                .starts_with(option + " does not apply to " + command))
                    << result.err;
            }
        }
    }
}

// The range of a type as set's help gives it: the DATA column of the type's row.
std::string HelpRange(const std::string& help, const std::string& type) {
    const std::regex row("\n" + type + " +[0-9]+ +([^ ]+)");
    std::smatch match;
    return std::regex_search(help, match, row) ? match[1].str() : std::string();
}

// Every integer type takes -N down to the signed minimum of its width, stored as the two's
// complement, up to its own maximum; past either end, 2^64 and beyond included, the error
// names the range the help gives.
TEST_F(ArgumentsTest, IntegerBoundariesOfEveryType) {
    struct Case {
        const char* type;
        const char* data;
        std::optional<uint64_t> stored;  // nullopt: out of range
    };
    const std::vector<Case> cases = {
        {"dword", "0", 0},
        {"dword", "4294967295", 0xFFFFFFFF},
        {"dword", "4294967296", std::nullopt},
        {"dword", "-1", 0xFFFFFFFF},
        {"dword", "-2147483648", 0x80000000},
        {"dword", "-2147483649", std::nullopt},
        {"dword", "18446744073709551616", std::nullopt},
        {"dword", "0xFFFFFFFF", 0xFFFFFFFF},
        {"dword", "0x100000000", std::nullopt},
        {"dword", "-0x80000000", 0x80000000},
        {"qword", "0", 0},
        {"qword", "18446744073709551615", UINT64_MAX},
        {"qword", "18446744073709551616", std::nullopt},
        {"qword", "99999999999999999999", std::nullopt},
        {"qword", "-1", UINT64_MAX},
        {"qword", "-9223372036854775808", 0x8000000000000000},
        {"qword", "-9223372036854775809", std::nullopt},
        {"qword", "0xffffffffffffffff", UINT64_MAX},
        {"qword", "0x10000000000000000", std::nullopt},
        {"qword", "-18446744073709551616", std::nullopt},
        {"uint8", "0", 0},
        {"uint8", "255", 255},
        {"uint8", "256", std::nullopt},
        {"uint8", "-1", 255},
        {"uint8", "-128", 128},
        {"uint8", "-129", std::nullopt},
        {"uint8", "0xff", 255},
        {"uint8", "0x100", std::nullopt},
        {"uint8", "18446744073709551616", std::nullopt},
        {"uint16", "0", 0},
        {"uint16", "65535", 65535},
        {"uint16", "65536", std::nullopt},
        {"uint16", "-1", 65535},
        {"uint16", "-32768", 32768},
        {"uint16", "-32769", std::nullopt},
        {"uint16", "0x10000", std::nullopt},
        // The signed types arrive sign-extended to a REG_DWORD.
        {"int8", "0", 0},
        {"int8", "127", 127},
        {"int8", "128", std::nullopt},
        {"int8", "-1", 0xFFFFFFFF},
        {"int8", "-128", 0xFFFFFF80},
        {"int8", "-129", std::nullopt},
        {"int8", "0x7f", 127},
        {"int8", "0x80", std::nullopt},
        {"int8", "-0x80", 0xFFFFFF80},
        {"int16", "32767", 32767},
        {"int16", "32768", std::nullopt},
        {"int16", "-32768", 0xFFFF8000},
        {"int16", "-32769", std::nullopt},
        {"int16", "18446744073709551616", std::nullopt},
    };
    const std::string help = Run({"set", "--help"}).out;
    for (const Case& c : cases) {
        const std::vector<std::string> arguments = {"set", "$K", "Zahl-数", c.type, c.data};
        SCOPED_TRACE("tessel-reg " + Describe(arguments));
        const LONG deleted = RegDeleteValueW(top(), L"Zahl-数");
        ASSERT_TRUE(deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) << deleted;
        const ProgramResult result = Run(arguments);
        if (!c.stored) {
            const std::string range = HelpRange(help, c.type);
            ASSERT_FALSE(range.empty()) << "set's help has no row for " << c.type;
            EXPECT_EQ(ExpectUsageError(result, "set"),
                      "DATA \"" + std::string(c.data) + "\" is out of range (" + range + ")");
            EXPECT_EQ(Stored("", "Zahl-数"), std::nullopt);
            continue;
        }
        ExpectOutcome(result, {0, "", ""});
        const uint64_t stored = *c.stored;
        EXPECT_EQ(Stored("", "Zahl-数"), std::string(c.type) == "qword"
                                             ? BinaryValue(BytesOf(&stored, sizeof stored))
                                             : DwordValue(static_cast<uint32_t>(stored)));
    }
    // Not numbers, whatever the type.
    for (const char* data : {"-", "0x", "1-", "-0x", "1e3"}) {
        SCOPED_TRACE(data);
        EXPECT_EQ(ExpectUsageError(Run({"set", "$K", "V", "qword", data}), "set"),
                  "DATA \"" + std::string(data) + "\" is not a number");
    }
    EXPECT_EQ(Stored("", "V"), std::nullopt);
}

// Hex DATA: the message says what is wrong with it, and nothing is written.
TEST_F(ArgumentsTest, HexDataMessagesSayWhatIsWrong) {
    struct Case {
        const char* data;
        std::string message;
    };
    const Case cases[] = {
        {"00 ff", "has blanks or separators between its digits: write the bytes together (00ff)"},
        {"00,ff", "has blanks or separators between its digits: write the bytes together (00ff)"},
        {"0ff", "has an odd number of digits"},
        {"0g", "has a character that is not a hex digit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(ExpectUsageError(Run({"set", "$K", "V", "binary", c.data}), "set"),
                  "hex DATA \"" + std::string(c.data) + "\" " + c.message);
    }
    EXPECT_EQ(Stored("", "V"), std::nullopt);
}

}  // namespace
}  // namespace win32_reg::test
