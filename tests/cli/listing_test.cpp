// tessel-reg listings that meet what they cannot read: keys of the machine hive that Wine
// refuses to query, entries that another writer removes and re-creates meanwhile, names and
// paths longer than the module's ANSI calls take, and types the module has no id for.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"
#include "support/wide_names.h"
#include "tree_views.h"

namespace win32_reg::test {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.ends_with("\r")) {
            line.pop_back();  // reg ends its lines so
        }
        lines.push_back(line);
    }
    return lines;
}

// The names of the sub-key lines at one depth of a text listing.
std::set<std::string> KeyNamesAt(const std::string& out, size_t depth) {
    std::set<std::string> names;
    const std::string indent(4 * depth, ' ');
    for (const std::string& line : Lines(out)) {
        if (line.starts_with(indent) && line.size() > indent.size() && line[indent.size()] != ' ' &&
            line.ends_with("\\")) {
            names.insert(line.substr(indent.size(), line.size() - indent.size() - 1));
        }
    }
    return names;
}

class ListingTest : public CliTest {};

// Wine hands out Perflib\009 as a special handle that refuses the key query: the listing goes
// on, says the key on stderr and exits 3, and holds what reg lists of the rest.
TEST_F(ListingTest, MachineKeysThatRefuseTheQuery) {
    const std::string perflib =
        "hklm\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Perflib\\009";
    const auto Skipped = [](const std::string& key) {
        return "tessel-reg: query: skipped key " + key +
               ": ERR_UNEXPECTED (0x80000040), Windows error 6\n";
    };
    const std::string wow = "hklm\\Software\\Wow6432Node" + perflib.substr(13);
    const std::vector<std::pair<std::string, std::string>> listings = {
        {"hklm\\Software\\Microsoft\\Windows NT\\CurrentVersion", Skipped(perflib)},
        {"hklm\\Software", Skipped(perflib) + Skipped(wow)}};
    for (const auto& [path, skipped] : listings) {
        SCOPED_TRACE(path);
        const ProgramResult result = Run({"query", path, "--recursive"});
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.err, skipped);
        EXPECT_TRUE(result.out.starts_with(path + "\n")) << result.out.substr(0, 200);
        const std::vector<std::string> lines = Lines(result.out);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_TRUE(lines.back().ends_with(" keys")) << lines.back();
        // The sub-keys right below, as reg and the wide API name them.
        const std::string regPath = "HKEY_LOCAL_MACHINE" + path.substr(4);
        std::set<std::string> regKeys;
        for (const std::string& line : Lines(Reg({"query", regPath}).out)) {
            if (line.starts_with(regPath + "\\")) {
                regKeys.insert(line.substr(regPath.size() + 1));
            }
        }
        EXPECT_EQ(KeyNamesAt(result.out, 1), regKeys);
        RegKey key = OpenIfExists(HKEY_LOCAL_MACHINE, path.substr(5));
        ASSERT_TRUE(key);
        std::set<std::string> wideKeys;
        for (const std::wstring& name : WideSubKeyNames(key.get())) {
            wideKeys.insert(Utf8FromWide(name));
        }
        EXPECT_EQ(regKeys, wideKeys);
    }
    // Perflib's own values are listed, and 009 as a key with nothing below it.
    const std::string perflibPath = perflib.substr(0, perflib.size() - 4);
    const ProgramResult listed = Run({"query", perflibPath, "--recursive"});
    EXPECT_EQ(listed.exitCode, 3);
    const size_t regValues = RegValueLines({"HKEY_LOCAL_MACHINE" + perflibPath.substr(4)}).size();
    EXPECT_TRUE(listed.out.ends_with("\n" + std::to_string(regValues) +
                                     (regValues == 1 ? " value, " : " values, ") + "1 key\n"))
        << listed.out;
    // In JSON the key carries the error.
    const ProgramResult json = Run({"query", perflibPath, "--recursive", "--json"});
    EXPECT_EQ(json.exitCode, 3);
    EXPECT_NE(json.out.find("{\"name\":\"009\",\"values\":[],\"keys\":[],\"error\":{\"status\":"
                            "\"ERR_UNEXPECTED\",\"code\":\"0x80000040\",\"winError\":6}}"),
              std::string::npos)
        << json.out;
    EXPECT_EQ(json.err, "{\"skipped\":{\"command\":\"query\",\"key\":" + JsonText(perflib) +
                            ",\"status\":\"ERR_UNEXPECTED\",\"code\":\"0x80000040\","
                            "\"winError\":6}}\n");
}

// The seed of the writer's choices: WIN32_REG_CLI_CHURN_SEED replays one.
unsigned ChurnSeed() {
    if (const char* given = std::getenv("WIN32_REG_CLI_CHURN_SEED")) {
        return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    }
    return static_cast<unsigned>(std::random_device{}());
}

// Values and sub-keys that a thread of the test removes and re-creates while tessel-reg lists
// the key, and a value that another resizes between 100000 bytes and 3 while get reads it.
// Every run completes: the stable entries listed (those that sort before every changing one:
// an entry removed below the enumeration's index shifts the later ones past it), each skipped
// entry one of those that come and go, named on stderr; every read gives one size whole.
TEST_F(ListingTest, WhileEntriesComeAndGo) {
    const unsigned seed = ChurnSeed();
    std::printf("churn seed %u (WIN32_REG_CLI_CHURN_SEED=%u replays it)\n", seed, seed);
    const std::vector<std::string> churned = {"Kommt-ä", "Geht-日本", "Wert-3", "Wert-4",
                                              "Wert-5",  "Wert-6",    "Wert-7", "Wert-8"};
    BuildTree(top(), {{"", {{"Anfang-ö", DwordValue(1)}, {"Zzz", DwordValue(2)}}},
                      {"Bleibt-ß", {{"V", DwordValue(3)}}}});
    const Bytes large = Pattern(100000);
    const Bytes small = {1, 2, 3};
    BuildTree(top(), {{"Resized", {{"Data", BinaryValue(large)}}}});
    std::atomic<bool> stop = false;
    std::thread writer([&] {
        std::mt19937 random(seed);
        while (!stop) {
            const std::wstring name = WideFromUtf8(churned[random() % churned.size()]);
            const DWORD value = random();
            RegDeleteValueW(top(), name.c_str());
            RegSetValueExW(top(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value);
            const std::wstring sub = L"Sub-" + std::to_wstring(random() % 4) + L"-ü";
            HKEY created = nullptr;
            if (RegCreateKeyExW(top(), (sub + L"\\Tiefer").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &created, nullptr) == ERROR_SUCCESS) {
                RegCloseKey(created);
            }
            RegDeleteTreeW(top(), (L"Sub-" + std::to_wstring(random() % 4) + L"-ü").c_str());
        }
    });
    std::thread resizer([&] {
        RegKey resized = OpenKey(top(), "Resized", KEY_ALL_ACCESS);
        for (bool big = false; !stop; big = !big) {
            const Bytes& data = big ? large : small;
            RegSetValueExW(resized.get(), L"Data", 0, REG_BINARY, data.data(),
                           static_cast<DWORD>(data.size()));
        }
    });
    int skips = 0;
    for (int run = 0; run < 16; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const ProgramResult result = Run({"query", "$K", "--recursive"});
        EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 3) << result.err;
        EXPECT_TRUE(result.out.starts_with(Top() + "\n")) << result.err;
        EXPECT_NE(result.out.find("\n" + ValueLine(1, "Anfang-ö", "dword", "1")),
                  std::string::npos);
        EXPECT_NE(result.out.find(KeyLine(1, "Bleibt-ß") + ValueLine(2, "V", "dword", "3")),
                  std::string::npos);
        EXPECT_NE(result.out.find(" keys\n"), std::string::npos);
        for (const std::string& line : Lines(result.err)) {
            ++skips;
            EXPECT_TRUE(line.starts_with("tessel-reg: query: skipped value " + Top() + "\\") ||
                        line.starts_with("tessel-reg: query: skipped key " + Top() + "\\Sub-"))
                << line;
        }
        const ProgramResult read =
            Run({"get", "$K\\Resized", "Data", "--as", run % 2 == 0 ? "raw" : "buffer"});
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_TRUE(read.out == ValueLine(0, "Data", "binary", Hex(large)) ||
                    read.out == ValueLine(0, "Data", "binary", Hex(small)))
            << read.out.substr(0, 100) << read.err;
    }
    stop = true;
    writer.join();
    resizer.join();
    std::printf("%d entries skipped\n", skips);
}

// A key path past 260 characters below its hive, opened a part at a time, and a value name
// past the 260 bytes of the module's own name buffers.
TEST_F(ListingTest, LongPathsAndNames) {
    const std::string a = "Ä" + Letters(119);
    const std::string b = "日本" + Letters(118);
    const std::string c = Letters(120);
    const std::string deep = a + "\\" + b + "\\" + c;  // 364 characters below the scratch key
    const std::string name = "Name-ü-" + Letters(293);
    ExpectRun({"set", "$K\\" + deep, "Count", "dword", "5"}, {0, "", ""});
    ExpectRun({"set", "$K\\" + deep, name, "wtext", "lang"}, {0, "", ""});
    EXPECT_EQ(Stored(deep, "Count"), DwordValue(5));
    EXPECT_EQ(Stored(deep, name), WideValue(u"lang"));
    EXPECT_EQ(RegValueLines({"$K\\" + deep}).size(), 2u);
    ExpectRun({"get", "$K\\" + deep, "Count"}, {0, ValueLine(0, "Count", "dword", "5"), ""});
    ExpectRun({"get", "$K\\" + deep, name}, {0, ValueLine(0, name, "wtext", "lang"), ""});
    ExpectRun(
        {"query", "$K\\" + a, "--recursive"},
        {0,
         Below(a) + "\n" + KeyLine(1, b) + KeyLine(2, c) + ValueLine(3, "Count", "dword", "5") +
             ValueLine(3, name, "wtext", "lang") + CountsTail(2, 2),
         ""});
    ExpectRun({"query", "$K\\" + deep}, {0,
                                         Below(deep) + "\n" + ValueLine(1, "Count", "dword", "5") +
                                             ValueLine(1, name, "wtext", "lang") + CountsTail(2, 0),
                                         ""});
    // The module's copy sizes names in its own buffer: it stops at the long one, named.
    ExpectRun({"copy", "$K\\" + deep, "$K\\Copy"},
              {3, "",
               ModuleError("copy", BUFFER_TOO_SMALL, 234,
                           "stopped at value " + Below(deep + "\\" + name) +
                               ": its name is longer than the 259 bytes the module's copy "
                               "takes")});
    ExpectRun({"delete", "$K\\" + deep, "--value", name}, {0, "", ""});
    EXPECT_EQ(Stored(deep, name), std::nullopt);
    ExpectRun({"copy", "$K\\" + a, "$K\\Copy\\" + deep}, {0, "", ""});
    EXPECT_EQ(Stored("Copy\\" + deep + "\\" + b + "\\" + c, "Count"), DwordValue(5));
    // clean binds an object to the key itself, which the module's ANSI calls cannot open.
    ExpectRun({"clean", "$K\\" + deep},
              {3, "",
               ModuleError("clean", BAD_PARAMETER, 0,
                           "key path longer than 260 characters below its hive: the module's "
                           "ANSI registry calls refuse it as a root path")});
    ExpectRun({"delete", "$K\\" + deep}, {0, "", ""});
    EXPECT_FALSE(OpenIfExists(top(), a + "\\" + b + "\\" + c));
    EXPECT_TRUE(OpenIfExists(top(), a + "\\" + b));
}

// Types the module has no host id for show as "other" with the bytes of the raw read, in get
// whatever form was asked and in query; REG_EXPAND_SZ is text, as the module reports it.
TEST_F(ListingTest, TypesTheModuleDoesNotName) {
    const uint32_t bigEndian = 0x01020304;
    BuildTree(top(), {{"",
                       {{"Liste-ä", {REG_MULTI_SZ, WideBytes(std::u16string_view(u"a\0b\0", 4))}},
                        {"Nichts-日本", {REG_NONE, {9, 8}}},
                        {"Groß", {REG_DWORD_BIG_ENDIAN, BytesOf(&bigEndian, 4)}},
                        {"Weit-ü", {REG_EXPAND_SZ, WideBytes(u"%Pfad%")}}}}});
    EXPECT_NE(RegValueLines({"$K", "/v", "Liste-ä"}).at(0).find("REG_MULTI_SZ"), std::string::npos);
    struct Case {
        std::string name;
        std::string line;  // type and data
        std::string json;  // the members after the name
    };
    const std::vector<Case> cases = {
        {"Liste-ä", "other    6100620000", "\"type\":\"other\",\"size\":5,\"data\":\"6100620000\""},
        {"Nichts-日本", "other    0908", "\"type\":\"other\",\"size\":2,\"data\":\"0908\""},
        {"Groß", "other    04030201", "\"type\":\"other\",\"size\":4,\"data\":\"04030201\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string form : {"raw", "text", "buffer"}) {
            ExpectRun({"get", "$K", c.name, "--as", form},
                      {0, c.name + "    " + c.line + "\n", ""});
            ExpectRun({"get", "$K", c.name, "--as", form, "--json"},
                      {0,
                       "{\"path\":" + JsonText(Top()) + ",\"name\":" + JsonText(c.name) + "," +
                           c.json + "}\n",
                       ""});
        }
    }
    ExpectRun({"get", "$K", "Weit-ü"}, {0, ValueLine(0, "Weit-ü", "wtext", "%Pfad%"), ""});
    ExpectRun({"get", "$K", "Weit-ü", "--as", "text"},
              {0, ValueLine(0, "Weit-ü", "text", "%Pfad%"), ""});
    ExpectRun({"query", "$K"}, {0,
                                Top() + "\n" + ValueLine(1, "Groß", "other", "04030201") +
                                    ValueLine(1, "Liste-ä", "other", "6100620000") +
                                    ValueLine(1, "Nichts-日本", "other", "0908") +
                                    ValueLine(1, "Weit-ü", "wtext", "%Pfad%") + CountsTail(4, 0),
                                ""});
}

}  // namespace
}  // namespace win32_reg::test
