// tessel-reg query of a tree: the listing, with and without --recursive, in text and JSON;
// the counts line; how the path is shown; JSON escapes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace win32_reg::test {
namespace {

// Each test writes its tree below the scratch key, where the entry "" stands for that key itself
// and the other names are paths relative to it. The expected texts in the tests spell out the
// names, order, depths and totals of sample_ by hand, so a change to the tree has to be carried
// into them.
class QueryTest : public CliTest {
  protected:
    // Three levels below the top, values at each of them, and a key with nothing in it.
    const Tree sample_ = {
        {"", {{"Count", DwordValue(7)}, {"Title", WideValue(u"Hello")}}},
        {"Sub", {{"Bin", BinaryValue({1, 2, 0xff})}}},
        {"Sub\\Deep",
         {{"Path", {REG_EXPAND_SZ, WideBytes(u"%SystemRoot%\\x")}},
          {"Q", QwordValue(0x1122334455667788)}}},
        {"Sub\\Deep\\Deeper", {{"Empty", WideValue(u"")}}},
        {"Zeta", {}},
    };
};

// Name and type are quoted and escaped through JsonText, but data is pasted in as it stands, so
// the caller passes finished JSON: 7 for a number, "\"Hello\"" with its own quotes for text.
std::string JsonValue(std::string_view name, std::string_view type, int id, std::string data) {
    return "{\"name\":" + JsonText(name) + ",\"type\":" + JsonText(type) +
           ",\"typeId\":" + std::to_string(id) + ",\"data\":" + data + "}";
}

TEST_F(QueryTest, SampleTreeInText) {
    BuildTree(top(), sample_);
    // The path line and the top key's two values open both the recursive and the plain listing,
    // because a key's values come before its sub-keys.
    const std::string head = Top() + "\n" + ValueLine(1, "Count", "dword", "7") +
                             ValueLine(1, "Title", "wtext", "Hello");
    // The key queried is not counted itself: 2 + 1 + 2 + 1 + 0 values and the keys Sub, Deep,
    // Deeper and Zeta give 6 and 4. Path is stored as REG_EXPAND_SZ, yet is listed as wtext with
    // %SystemRoot% left unexpanded.
    ExpectRun({"query", "$K", "--recursive"},
              {0,
               head + KeyLine(1, "Sub") + ValueLine(2, "Bin", "binary", "0102ff") +
                   KeyLine(2, "Deep") + ValueLine(3, "Path", "wtext", "%SystemRoot%\\x") +
                   ValueLine(3, "Q", "qword", "1234605616436508552") + KeyLine(3, "Deeper") +
                   ValueLine(4, "Empty", "wtext", "") + KeyLine(1, "Zeta") + CountsTail(6, 4),
               ""});
    // Without --recursive the sub-keys are named but not entered, and the counts cover just what
    // is listed: 2 values, 2 keys.
    ExpectRun({"query", "$K"},
              {0, head + KeyLine(1, "Sub") + KeyLine(1, "Zeta") + CountsTail(2, 2), ""});
    // Counts in the singular, and of nothing.
    ExpectRun(
        {"query", "$K\\Sub\\Deep\\Deeper"},
        {0,
         Below("Sub\\Deep\\Deeper") + "\n" + ValueLine(1, "Empty", "wtext", "") + CountsTail(1, 0),
         ""});
    // Depth and counts start at the key queried, not at the hive or the scratch key: Deep is at
    // depth 1 here, though it was at 2 above.
    ExpectRun({"query", "$K\\Sub", "--recursive"},
              {0,
               Below("Sub") + "\n" + ValueLine(1, "Bin", "binary", "0102ff") + KeyLine(1, "Deep") +
                   ValueLine(2, "Path", "wtext", "%SystemRoot%\\x") +
                   ValueLine(2, "Q", "qword", "1234605616436508552") + KeyLine(2, "Deeper") +
                   ValueLine(3, "Empty", "wtext", "") + CountsTail(4, 2),
               ""});
    ExpectRun({"query", "$K\\Zeta"}, {0, Below("Zeta") + "\n" + CountsTail(0, 0), ""});
    // A query only reads.
    EXPECT_TRUE(SameTree(sample_, Snapshot(top())));
}

TEST_F(QueryTest, SampleTreeInJson) {
    BuildTree(top(), sample_);
    // The typeId is the tool's number for the type, not the registry's: text has 10 here, and so
    // has the REG_EXPAND_SZ value below, whose registry type is 2.
    const std::string values =
        JsonValue("Count", "dword", 4, "7") + "," + JsonValue("Title", "wtext", 10, "\"Hello\"");
    // Built from the innermost key outwards, since the text of a sub-key is nested whole in the
    // "keys" array of its parent.
    const std::string deeper = "{\"name\":\"Deeper\",\"values\":[" +
                               JsonValue("Empty", "wtext", 10, "\"\"") + "],\"keys\":[]}";
    // Q is a bare JSON number above 2^53. Comparing the output as text checks all its digits,
    // which a parser that keeps numbers as doubles would round.
    const std::string deep = "{\"name\":\"Deep\",\"values\":[" +
                             JsonValue("Path", "wtext", 10, JsonText("%SystemRoot%\\x")) + "," +
                             JsonValue("Q", "qword", 5, "1234605616436508552") + "],\"keys\":[" +
                             deeper + "]}";
    const std::string sub = "{\"name\":\"Sub\",\"values\":[" +
                            JsonValue("Bin", "binary", 48, "\"0102ff\"") + "],\"keys\":[" + deep +
                            "]}";
    ExpectRun({"query", "$K", "--recursive", "--json"},
              {0,
               "{\"path\":" + JsonText(Top()) + ",\"values\":[" + values + "],\"keys\":[" + sub +
                   ",{\"name\":\"Zeta\",\"values\":[],\"keys\":[]}],\"valueCount\":6,"
                   "\"keyCount\":4}\n",
               ""});
    // Not entered, a sub-key is an object with a name alone. In the recursive form above, even the
    // empty Zeta carries its "values" and "keys" arrays, so a reader can tell the two cases apart.
    ExpectRun({"--json", "query", "$K"},
              {0,
               "{\"path\":" + JsonText(Top()) + ",\"values\":[" + values +
                   "],\"keys\":[{\"name\":\"Sub\"},{\"name\":\"Zeta\"}],\"valueCount\":2,"
                   "\"keyCount\":2}\n",
               ""});
    ExpectRun({"query", "--json", "$K\\Zeta"},
              {0,
               "{\"path\":" + JsonText(Below("Zeta")) +
                   ",\"values\":[],\"keys\":[],\"valueCount\":0,\"keyCount\":0}\n",
               ""});
}

// Names and text that JSON has to escape: quotes, backslashes, a tab, a line feed and another
// control character.
TEST_F(QueryTest, JsonEscapes) {
    // The literal is split after \x01 because a hex escape takes in all the hex digits that
    // follow: joined, \x01c would be a single character.
    BuildTree(top(), {{"",
                       {{"Quote\"Back\\Tab\t", WideValue(u"a\nb\x01"
                                                         u"c\\\"")}}},
                      {"K\"ey", {}}});
    ExpectRun({"query", "$K", "--json"},
              {0,
               "{\"path\":" + JsonText(Top()) +
                   ",\"values\":[{\"name\":\"Quote\\\"Back\\\\Tab\\t\","
                   "\"type\":\"wtext\",\"typeId\":10,\"data\":\"a\\nb\\u0001c\\\\\\\"\"}],"
                   "\"keys\":[{\"name\":\"K\\\"ey\"}],\"valueCount\":1,\"keyCount\":1}\n",
               ""});
    // The size is in bytes of the stored data, not of the JSON text: 7 UTF-16 units and the
    // terminator make 8 * 2 = 16.
    ExpectRun(
        {"get", "$K", "Quote\"Back\\Tab\t", "--as", "wtext", "--json"},
        {0,
         "{\"path\":" + JsonText(Top()) +
             ",\"name\":\"Quote\\\"Back\\\\Tab\\t\","
             "\"type\":\"wtext\",\"typeId\":10,\"size\":16,\"data\":\"a\\nb\\u0001c\\\\\\\"\"}\n",
         ""});
}

// The first line is the path as given, less one trailing backslash; every spelling of the hive
// names the same key.
TEST_F(QueryTest, PathAsGiven) {
    BuildTree(top(), {{"", {{"One", DwordValue(1)}}}});
    const std::string body = ValueLine(1, "One", "dword", "1") + CountsTail(1, 0);
    const std::string path = scratch_.path();
    // A leading backslash and the case of the hive name are part of the spelling and must come
    // back unchanged in the first line.
    for (const std::string& spelling :
         {"hkcu\\" + path, "HKCU\\" + path, "HKEY_CURRENT_USER\\" + path,
          "\\HKEY_CURRENT_USER\\" + path}) {
        ExpectRun({"query", spelling}, {0, spelling + "\n" + body, ""});
        ExpectRun({"query", spelling + "\\"}, {0, spelling + "\n" + body, ""});
    }
    ExpectRun({"query", "$K\\", "--json"}, {0,
                                            "{\"path\":" + JsonText(Top()) + ",\"values\":[" +
                                                JsonValue("One", "dword", 4, "1") +
                                                "],\"keys\":[],\"valueCount\":1,\"keyCount\":0}\n",
                                            ""});
}

// A query only reads: --writable, which would create a missing key, and --clean, which would
// empty the key, are refused, and nothing is created or emptied.
TEST_F(QueryTest, OptionsThatWouldWriteAreRefused) {
    BuildTree(top(), sample_);
    // The first run names a key that does not exist, the others one that holds a value and a
    // sub-key, so either kind of write would show in the checks after the loop.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"query", "$K\\Made\\Here", "--writable"},
          std::vector<std::string>{"query", "$K\\Sub", "--writable", "--clean"},
          std::vector<std::string>{"query", "$K\\Sub", "--clean", "--recursive"}}) {
        SCOPED_TRACE(Describe(arguments));
        const std::string message = ExpectUsageError(Run(arguments), "query");
        // Either option may be the one reported, as the second run passes both.
        EXPECT_TRUE(message.starts_with("--writable does not apply to query") ||
                    message.starts_with("--clean does not apply to query"))
            << message;
    }
    // Creating Made\Here would have created Made as well, so looking for the parent is enough.
    EXPECT_FALSE(KeyExists(top(), "Made"));
    EXPECT_TRUE(SameTree(sample_, Snapshot(top())));
}

// The tree of the module's own tests (long names, a value of 300 bytes, empty text of 0 bytes),
// listed in the registry's enumeration order as the Win32 API reads it.
std::string Listing(HKEY key, int depth, size_t& values, size_t& keys) {
    std::string text;
    // Values are listed before sub-keys, as query prints them.
    for (const std::string& name : ValueNames(key)) {
        const std::optional<StoredValue> value = ReadStored(key, name);
        EXPECT_TRUE(value.has_value()) << name;
        // A failed expectation does not end the function, so this keeps the empty optional from
        // being read below. The skipped value is not counted either.
        if (!value) {
            continue;
        }
        ++values;
        switch (value->type) {
            case REG_SZ:
            case REG_EXPAND_SZ: {
                std::string ascii;
                // Takes the low byte of each UTF-16 unit, which is right for ASCII text alone: 48
                // 00 69 00 00 00 gives "Hi". Testing i + 1 against the size lets data of 0 bytes
                // give an empty text.
                for (size_t i = 0; i + 1 < value->bytes.size() && value->bytes[i] != 0; i += 2) {
                    ascii.push_back(static_cast<char>(value->bytes[i]));
                }
                text += ValueLine(depth, name, "wtext", ascii);
                break;
            }
            case REG_DWORD:
            case REG_QWORD: {
                // Starts at zero because a REG_DWORD fills just the low four bytes: 07 00 00 00
                // must read as 7.
                uint64_t number = 0;
                std::memcpy(&number, value->bytes.data(), value->bytes.size());
                text += ValueLine(depth, name, value->type == REG_DWORD ? "dword" : "qword",
                                  std::to_string(number));
                break;
            }
            default:
                text += ValueLine(depth, name, "binary", Hex(value->bytes));
        }
    }
    for (const std::string& name : SubKeyNames(key)) {
        ++keys;
        text += KeyLine(depth, name);
        // The key object has to live until the recursive call returns, since that call reads
        // through its handle.
        RegKey sub = OpenKey(key, name);
        // Both counters are passed on by reference, so they add up over the whole subtree.
        text += Listing(sub.get(), depth + 1, values, keys);
    }
    return text;
}

TEST_F(QueryTest, ModuleSampleTree) {
    const Tree tree = SampleTree();
    BuildTree(top(), tree);
    size_t values = 0;
    size_t keys = 0;
    const std::string listing = Listing(top(), 1, values, keys);
    // Listing reads the registry itself, so its totals are first checked against the tree that was
    // built. Otherwise a value it missed could go unnoticed. The tree has an entry for the top
    // key, which is not counted, hence the - 1.
    EXPECT_EQ(values, ValueTotal(tree));
    EXPECT_EQ(keys, tree.size() - 1);
    ExpectRun({"query", "$K", "--recursive"},
              {0, Top() + "\n" + listing + CountsTail(values, keys), ""});
}

}  // namespace
}  // namespace win32_reg::test
