// tessel-reg find: key names, value names and text data that hold a pattern, each searched
// alone or together, without regard to letter case in any language or with it, text and
// JSON, the exit codes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_fixture.h"

namespace win32_reg::test {
namespace {

class FindTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        BuildTree(top(), tree_);
    }
    const Tree tree_ = {
        {"",
         {{"Saison", WideValue(u"un \u00e9t\u00e9 chaud")},
          {"Count", DwordValue(7)},
          {"Stra\u00dfe", WideValue(u"Stra\u00dfe 7")}}},
        {"\u00c9t\u00e9", {{"Note", WideValue(u"\u00c9T\u00c9")}}},
        {"\u00c9t\u00e9\\\u65e5\u672c",
         {{"\u00c9t\u00e9-Name", BinaryValue({0xe9})},
          {"Kanji", WideValue(u"\u65e5\u672c\u8a9e")}}},
        {"Other", {{"Text", WideValue(u"nothing")}}},
    };
};

// A found value: its key's full path, then its value line.
std::string Found(const std::string& key, std::string_view name, std::string_view type,
                  std::string_view data) {
    return key + "    " + ValueLine(0, name, type, data);
}

std::string Tail(size_t matches) {
    return (matches == 0 ? "" : "\n") + std::to_string(matches) +
           (matches == 1 ? " match\n" : " matches\n");
}

// In the registry's enumeration order, which Wine keeps sorted by the names' capitals: a
// key's values, then each sub-key and what is below it.
TEST_F(FindTest, WhatIsSearchedAndLetterCase) {
    const std::string ete = Below("\u00c9t\u00e9");
    const std::string nihon = ete + "\\\u65e5\u672c";
    const std::string saison = Found(Top(), "Saison", "wtext", "un \u00e9t\u00e9 chaud");
    const std::string key = KeyLine(0, ete);
    const std::string note = Found(ete, "Note", "wtext", "\u00c9T\u00c9");
    const std::string name = Found(nihon, "\u00c9t\u00e9-Name", "binary", "e9");
    struct Case {
        std::vector<std::string> options;
        std::string pattern;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{}, "\u00c9T\u00c9", {saison, key, note, name}},
        {{"--keys", "--values", "--data"}, "\u00c9T\u00c9", {saison, key, note, name}},
        {{"--keys"}, "\u00c9T\u00c9", {key}},
        {{"--values"}, "\u00c9T\u00c9", {name}},
        {{"--data"}, "\u00c9T\u00c9", {saison, note}},
        {{"--data", "--keys"}, "\u00e9t\u00e9", {saison, key, note}},
        {{"--case-sensitive"}, "\u00c9T\u00c9", {note}},
        {{"--case-sensitive"}, "\u00e9t\u00e9", {saison}},
        {{"--case-sensitive", "--keys", "--values"}, "\u00c9t\u00e9", {key, name}},
        // No letter turns into two: ß is not SS, but matches itself in any case around it.
        {{}, "STRASSE", {}},
        {{}, "sTRA\u00dfE", {Found(Top(), "Stra\u00dfe", "wtext", "Stra\u00dfe 7")}},
        // Characters without case; a value whose name and data both hold it is found once.
        {{},
         "\u65e5\u672c",
         {KeyLine(0, nihon), Found(nihon, "Kanji", "wtext", "\u65e5\u672c\u8a9e")}},
        // Only text data: neither the number 7 nor the binary e9.
        {{"--data"}, "7", {Found(Top(), "Stra\u00dfe", "wtext", "Stra\u00dfe 7")}},
        {{"--data"}, "e9", {}},
        // Not the key searched from itself, only what is below it.
        {{"--keys"}, "Other", {KeyLine(0, Below("Other"))}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"find", "$K", c.pattern};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        std::string out;
        for (const std::string& line : c.lines) {
            out += line;
        }
        ExpectRun(arguments, {c.lines.empty() ? 1 : 0, out + Tail(c.lines.size()), ""});
    }
    ExpectRun({"find", "$K\\Other", "Other", "--keys"}, {1, Tail(0), ""});
    // A find only reads.
    EXPECT_TRUE(SameTree(tree_, Snapshot(top())));
}

TEST_F(FindTest, Json) {
    const std::string ete = Below("\u00c9t\u00e9");
    ExpectRun({"find", "$K", "\u00c9T\u00c9", "--json"},
              {0,
               "{\"path\":" + JsonText(Top()) + ",\"matches\":[{\"key\":" + JsonText(Top()) +
                   ",\"name\":\"Saison\",\"type\":\"wtext\",\"typeId\":10,\"data\":\"un "
                   "\u00e9t\u00e9 chaud\"},{\"key\":" +
                   JsonText(ete) + "},{\"key\":" + JsonText(ete) +
                   ",\"name\":\"Note\",\"type\":\"wtext\",\"typeId\":10,\"data\":"
                   "\"\u00c9T\u00c9\"},{\"key\":" +
                   JsonText(ete + "\\\u65e5\u672c") +
                   ",\"name\":\"\u00c9t\u00e9-Name\",\"type\":\"binary\",\"typeId\":48,"
                   "\"data\":\"e9\"}],\"matchCount\":4}\n",
               ""});
    ExpectRun({"find", "$K", "STRASSE", "--json"},
              {1, "{\"path\":" + JsonText(Top()) + ",\"matches\":[],\"matchCount\":0}\n", ""});
}

// A hive alone is read, as query reads it: the test's own key is found below HKCU, and compare
// takes hive roots too.
TEST_F(FindTest, AHiveRoot) {
    const std::string own = Top().substr(Top().rfind('\\') + 1);
    ExpectRun({"find", "hkcu", own, "--keys"}, {0, Top() + "\\\n\n1 match\n", ""});
    EXPECT_EQ(Run({"compare", "hkcu", "HKEY_CURRENT_USER"}).exitCode, 0);
}

// Nothing found exits 1 with the count; a PATH that does not exist exits 1 with an error line.
TEST_F(FindTest, MissingKeyAndUsage) {
    ExpectRun({"find", "$K\\Nope", "x"},
              {1, "", ModuleError("find", KEY_NOT_FOUND, 2, "key not found")});
    ExpectRun({"find", "$K\\Nope", "x", "--json"},
              {1, "", JsonModuleError("find", KEY_NOT_FOUND, 2, "key not found")});
    struct UsageCase {
        std::vector<std::string> arguments;
        std::string message;
    };
    const UsageCase usage[] = {
        {{"find", "$K", ""}, "empty PATTERN"},
        {{"find", "$K"}, "missing PATTERN"},
        {{"find", "$K", "x", "--recursive"}, "--recursive does not apply to find"},
        {{"query", "$K", "--keys"}, "--keys does not apply to query"},
    };
    for (const UsageCase& c : usage) {
        SCOPED_TRACE(Describe(c.arguments));
        EXPECT_EQ(ExpectUsageError(Run(c.arguments), c.arguments[0]), c.message);
    }
    // Its help: a text of its own, over the rest of the command line; the program's names it.
    const ProgramResult help = Run({"find", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tessel-reg find ")) << help.out;
    ExpectRun({"find", "$K", "--frob", "--help"}, {0, help.out, ""});
    EXPECT_NE(Run({"--help"}).out.find("\n  find "), std::string::npos);
}

}  // namespace
}  // namespace win32_reg::test
