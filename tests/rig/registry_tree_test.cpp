// The registry tree helpers: what they build is in the registry, what they read is what it
// holds, and their comparisons tell the differences.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/registry_tree.h"
#include "support/scratch_key.h"
#include "support/value_bytes.h"

namespace win32_reg::test {
namespace {

// Counts the keys on a path: the empty path, the top itself, is 0, and otherwise it is one more
// than the backslashes, so "Alpha\Gamma\Delta" has 2 of them and is 3 deep.
size_t Depth(const TreeName& path) {
    return path.empty() ? 0 : std::count(path.begin(), path.end(), u'\\') + 1;
}

// Every value and key of the layout, read back one by one without Snapshot.
void ExpectStoredOneByOne(HKEY top, const Tree& layout) {
    for (const auto& [path, values] : layout) {
        SCOPED_TRACE("key \"" + path.utf8() + "\"");
        RegKey key = OpenKey(top, path);
        // A failed ASSERT leaves this helper alone; the calling test goes on with its next line.
        ASSERT_TRUE(key);
        // The counts catch what the loops cannot: a value or key that is in the registry but not
        // in the layout is never asked for by name.
        EXPECT_EQ(ValueCount(key.get()), values.size());
        for (const auto& [name, value] : values) {
            EXPECT_EQ(ReadStored(key.get(), name.utf8()), value) << name;
        }
        const Tree below = Subtree(layout, path);
        // Subtree names paths from the key down, so the key itself has depth 0, its direct keys
        // depth 1 and their keys more. Depth 1 alone is counted, as the registry reports only a
        // key's direct subkeys.
        const size_t subKeys = std::count_if(
            below.begin(), below.end(), [](const auto& entry) { return Depth(entry.first) == 1; });
        EXPECT_EQ(SubKeyCount(key.get()), subKeys);
    }
}

TEST(RegistryTree, SampleTreeHoldsWhatItPromises) {
    const Tree layout = SampleTree();
    std::vector<std::vector<DWORD>> typesByLevel(4);
    bool emptyText = false, large = false, longName = false, bareKey = false;
    for (const auto& [path, values] : layout) {
        const size_t depth = Depth(path);
        ASSERT_LE(depth, 3u) << path;
        // A path of depth 2 has exactly one backslash, and the name follows it. "Alpha\Long" with
        // 56 more letters has 66 characters and its backslash at 5, and 66 - 5 - 1 is 60.
        longName |= depth == 2 && path.size() - path.find(u'\\') - 1 == 60;
        // A subtree of one entry is the key alone, so this key has neither values nor keys below
        // it; the top does not count.
        bareKey |= depth > 0 && values.empty() && Subtree(layout, path).size() == 1;
        for (const auto& [name, value] : values) {
            EXPECT_FALSE(name.empty()) << "a default value at " << path;
            typesByLevel[depth].push_back(value.type);
            emptyText |= value.type == REG_SZ && value.bytes.empty();
            large |= value.type == REG_BINARY && value.bytes.size() == 300;
        }
    }
    // Sorting brings equal types together, since unique drops only neighbours. The result is in
    // numeric order, from REG_SZ, 1, to REG_QWORD, 11, and the expected list has to keep that
    // order.
    for (std::vector<DWORD>& types : typesByLevel) {
        std::sort(types.begin(), types.end());
        types.erase(std::unique(types.begin(), types.end()), types.end());
        EXPECT_EQ(types,
                  (std::vector<DWORD>{REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_QWORD}));
    }
    EXPECT_TRUE(emptyText);
    EXPECT_TRUE(large);
    EXPECT_TRUE(longName);
    EXPECT_TRUE(bareKey);
}

TEST(RegistryTree, BuildWritesExactlyTheLayoutAndSnapshotReadsItBack) {
    ScratchKey scratch;
    Tree layout = SampleTree();
    // Text data without its terminating zero, followed in memory by a zero, stays without it.
    layout["Beta\\Unterminated"]["Text"] = WideValue(u"ab", false);
    BuildTree(scratch.key(), layout);

    ExpectStoredOneByOne(scratch.key(), layout);
    EXPECT_TRUE(SameTree(layout, Snapshot(scratch.key())));
}

TEST(RegistryTree, SameTreeNamesEachDifferenceWithItsPath) {
    ScratchKey scratch;
    BuildTree(scratch.key(), SampleTree());
    const Tree snapshot = Snapshot(scratch.key());
    const std::string longKey = "Alpha\\Long" + Letters(56);

    struct Case {
        const char* what;
        std::function<void(Tree&)> alter;
        std::vector<std::string> mentions;
    };
    // Every change makes one difference and no more: xor with 1 cannot leave a byte as it was,
    // Delta has no keys below it that would go missing too, and naming "Beta\New" adds an entry
    // without values.
    const Case cases[] = {
        {"one byte changed",
         [](Tree& t) { t["Alpha\\Gamma"]["Large"].bytes[17] ^= 1; },
         {"<top>\\Alpha\\Gamma: value \"Large\"", "first different byte at 17"}},
        {"type changed",
         [](Tree& t) { t["Alpha"]["Dword"].type = REG_BINARY; },
         {"<top>\\Alpha: value \"Dword\" is REG_BINARY", "expected REG_DWORD"}},
        {"key missing",
         [](Tree& t) { t = WithoutSubtree(t, "Alpha\\Gamma\\Delta"); },
         {"missing key <top>\\Alpha\\Gamma\\Delta"}},
        {"key extra", [](Tree& t) { t["Beta\\New"]; }, {"extra key <top>\\Beta\\New"}},
        {"value missing",
         [&](Tree& t) { t[longKey].erase("Qword"); },
         {"<top>\\" + longKey + ": missing value \"Qword\" (REG_QWORD, 8 bytes"}},
        {"value extra",
         [](Tree& t) { t[""][""] = DwordValue(1); },
         {"<top>: extra value (default) (REG_DWORD, 4 bytes: 1 0 0 0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree altered = snapshot;
        c.alter(altered);
        const ::testing::AssertionResult result = SameTree(snapshot, altered);
        ASSERT_FALSE(result);
        const std::string message = result.message();
        // The space after the word matters: a plural such as "11 differences" contains "1
        // difference" but not this text.
        EXPECT_NE(message.find("1 difference "), std::string::npos) << message;
        for (const std::string& mention : c.mentions) {
            EXPECT_NE(message.find(mention), std::string::npos) << message;
        }
    }
}

// The first tree has 1000 keys that the second lacks. Eight are listed and the rest counted, 8 +
// 992 = 1000, and the size limit shows that the message does not grow with the tree.
TEST(RegistryTree, SameTreeListsOnlyTheFirstDifferences) {
    const ::testing::AssertionResult result = SameTree(WideTree(1000, 0), Tree{{"", {}}});
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("1000 differences"), std::string::npos) << message;
    EXPECT_NE(message.find("missing key <top>\\K0000"), std::string::npos) << message;
    EXPECT_NE(message.find("... and 992 more"), std::string::npos) << message;
    EXPECT_LT(message.size(), 500u) << message;
}

TEST(RegistryTree, RegQueryOfTreesWithTheSameContentsIsTheSame) {
    ScratchKey scratch;
    const std::string base = "HKCU\\" + scratch.path() + "\\";
    // reg prints no QWORD data and garbage for text of 0 bytes: a tree without either.
    const Tree layout = ExpectedCopy(SampleTree());
    // The temporary key lives until the end of the statement, so its handle is still open while
    // BuildTree writes.
    BuildTree(CreateKey(scratch.key(), "One").get(), layout);
    BuildTree(CreateKey(scratch.key(), "Second").get(), layout);

    const RegToolResult one = RegQueryTree(base + "One");
    const RegToolResult second = RegQueryTree(base + "Second");
    ASSERT_EQ(one.exitCode, 0) << one.output;
    ASSERT_EQ(second.exitCode, 0) << second.output;
    // The outputs can be equal only because "<top>" stands in place of each key's own path; "One"
    // and "Second" differ even in length.
    EXPECT_EQ(one.output, second.output);
    EXPECT_NE(one.output.find("\n<top>\n"), std::string::npos) << one.output;
    EXPECT_NE(one.output.find("\n<top>\\Alpha\\Gamma\\Delta\n"), std::string::npos);
    EXPECT_NE(one.output.find("\n    Dword    REG_DWORD    0x"), std::string::npos);
    EXPECT_EQ(one.output.find(scratch.name()), std::string::npos) << one.output;
    // The searches above rely on bare line feeds: with "\r\n" line ends, "\n<top>\n" would not be
    // found.
    EXPECT_EQ(one.output.find('\r'), std::string::npos);

    // A different byte shows.
    Tree changed = layout;
    changed["Alpha\\Gamma"]["Large"].bytes[299] ^= 1;
    BuildTree(CreateKey(scratch.key(), "Second").get(), changed);
    EXPECT_NE(RegQueryTree(base + "Second").output, one.output);

    EXPECT_NE(RegQueryTree(base + "Missing").exitCode, 0);
}

// Text written with RegSetValueExA, as a copy through ANSI text writes it, reads back with
// RegQueryValueExW as ExpectedCopy says.
TEST(RegistryTree, AnsiRewriteReadsBackAsExpectedCopy) {
    ScratchKey scratch;
    const Tree layout = SampleTree();
    RegKey source = CreateKey(scratch.key(), "Source");
    RegKey copy = CreateKey(scratch.key(), "Copy");
    BuildTree(source.get(), layout);

    for (const auto& [path, values] : layout) {
        RegKey from = OpenKey(source.get(), path);
        RegKey to = CreateKey(copy.get(), path);
        for (const auto& [name, value] : values) {
            std::optional<StoredValue> ansi = ReadStored(from.get(), name.utf8(), QueryWith::Ansi);
            ASSERT_TRUE(ansi);
            DWORD type = ansi->type == REG_QWORD ? REG_BINARY : ansi->type;
            if (type == REG_EXPAND_SZ || type == REG_SZ) {
                type = REG_SZ;
                if (ansi->bytes.empty()) {
                    ansi->bytes = {0};  // text goes over with its terminating zero
                }
                // The size given to RegSetValueExA has to include the terminating zero, so text
                // must end in one before it is written.
                EXPECT_EQ(ansi->bytes.back(), 0) << path << " " << name;
            }
            ASSERT_EQ(RegSetValueExA(to.get(), name.utf8().c_str(), 0, type, ansi->bytes.data(),
                                     static_cast<DWORD>(ansi->bytes.size())),
                      ERROR_SUCCESS);
        }
    }
    const Tree copied = Snapshot(copy.get());
    EXPECT_TRUE(SameTree(ExpectedCopy(layout), copied));
    // The text of 0 bytes went over as a single ANSI zero and comes back as one wide zero, an
    // empty text with its terminator.
    EXPECT_EQ(copied.at("").at("Empty"), WideValue(u""));
}

TEST(RegistryTree, DeepChainBuildsAndReadsBack) {
    ScratchKey scratch;
    const Tree layout = ChainTree(64, 2);
    // 64 keys and the entry of the top make 65, and two values for each of the 64 keys make 128.
    ASSERT_EQ(layout.size(), 65u);
    EXPECT_EQ(ValueTotal(layout), 128u);
    // Each path of the chain begins the next one, and the beginning sorts first, so the last entry
    // is the deepest.
    const TreeName deepest = layout.rbegin()->first;
    EXPECT_EQ(Depth(deepest), 64u);
    EXPECT_TRUE(deepest.ends_with(u"\\L62\\L63")) << deepest;

    BuildTree(scratch.key(), layout);
    EXPECT_TRUE(KeyExists(scratch.key(), deepest.utf8()));
    EXPECT_TRUE(SameTree(layout, Snapshot(scratch.key())));
    // Each level's values differ from the others'.
    EXPECT_NE(layout.at("L00"), layout.at("L00\\L01"));
}

TEST(RegistryTree, WideTreeBuildsAndReadsBack) {
    ScratchKey scratch;
    const Tree layout = WideTree(1000, 1000);
    ASSERT_EQ(layout.size(), 1001u);
    EXPECT_EQ(layout.at("").size(), 1000u);

    BuildTree(scratch.key(), layout);
    EXPECT_EQ(SubKeyCount(scratch.key()), 1000u);
    EXPECT_EQ(ValueCount(scratch.key()), 1000u);
    EXPECT_TRUE(SameTree(layout, Snapshot(scratch.key())));
}

TEST(RegistryTree, SubtreeAndWithoutSubtreeSplitAtAKey) {
    const Tree layout = SampleTree();
    const Tree gamma = Subtree(layout, "Alpha\\Gamma");
    // Gamma itself, now under the empty path, and Delta; the same two entries are what
    // WithoutSubtree takes away below.
    EXPECT_EQ(gamma.size(), 2u);
    EXPECT_EQ(gamma.at(""), layout.at("Alpha\\Gamma"));
    EXPECT_EQ(gamma.at("Delta"), layout.at("Alpha\\Gamma\\Delta"));

    const Tree rest = WithoutSubtree(layout, "Alpha\\Gamma");
    EXPECT_EQ(rest.size(), layout.size() - 2);
    EXPECT_TRUE(rest.contains("Alpha"));
    EXPECT_FALSE(rest.contains("Alpha\\Gamma\\Delta"));
    // The empty path names the whole tree: Subtree gives everything back, and WithoutSubtree
    // leaves nothing, not even the entry of the top.
    EXPECT_EQ(Subtree(layout, ""), layout);
    EXPECT_TRUE(WithoutSubtree(layout, "").empty());
}

}  // namespace
}  // namespace win32_reg::test
