// The command line beyond the paths: commands in any letter case, and the options each
// command's help lists, which it takes, against those it refuses.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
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
    ExpectRun({"GeT", "$K", "Ключ"}, {0, ValueLine(0, "Ключ", "text", "значение"), ""});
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
    const std::map<std::string, std::string> values = {{"--view", "64"},
                                                       {"--trace", "200"},
                                                       {"--as", "raw"},
                                                       {"--type-id", "4"},
                                                       {"--value", "Keep"}};
    // A run of each command that an option is added to; set's --type-id and --new take the
    // place of its TYPE or NAME.
    const std::map<std::string, std::vector<std::string>> runs = {
        {"query", {"query", "$K"}},
        {"get", {"get", "$K", "Keep"}},
        {"set", {"set", "$K\\Sub", "V", "dword", "1"}},
        {"delete", {"delete", "$K", "--value", "Keep"}},
        {"clean", {"clean", "$K\\Sub"}},
        {"copy", {"copy", "$K\\Sub", "$K\\Copy"}},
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
                EXPECT_EQ(ExpectUsageError(result, command),
                          option + " does not apply to " + command);
            }
        }
    }
}

}  // namespace
}  // namespace win32_reg::test
