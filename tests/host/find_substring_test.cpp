// FindSubstring, reached through the import table as the module reaches it.
#include <gtest/gtest.h>

#include <string>

#include "frame/host/root.h"
#include "frame/host/tables.h"
#include "frame/status.h"
#include "tessel/host.h"
#include "tessel/testing/host_probe.h"

namespace {

using namespace tessel;
using namespace win32_reg;

// Resolves one import into a local variable: the first row carries the variable's address, and the
// host stores the function's address there. The all-zero row ends the table. If nothing is stored
// the result is null, so callers assert on it before calling.
FindSubstringFn ResolveFindSubstring(Host& host) {
    FindSubstringFn find = nullptr;
    const ImportRow rows[] = {
        {reinterpret_cast<uint64_t>(&find), EXPORTER_TEXT, FUNCTION_FIND_SUBSTRING},
        {0, 0, 0},
    };
    EXPECT_EQ(RootResolveImportTable(host.root(), nullptr, rows, 6), 0);
    return find;
}

// Runs the search over a table of texts, starts and patterns. No match is an answer and not an
// error: the call still returns 0 and the position is NO_POSITION.
TEST(FindSubstringTest, FirstMatchAtOrAfterTheStart) {
    Host host;
    FindSubstringFn find = ResolveFindSubstring(host);
    ASSERT_NE(find, nullptr);

    struct Case {
        const wchar_t* text;
        uint32_t length;  // as the descriptor says
        uint32_t start;
        const wchar_t* pattern;
        uint32_t position;
    };
    // In the long text "C:" takes 2 characters, so the first match covers 2 to 15, the semicolon
    // is at 16 and the second match starts at 17. Starting at 3 skips the first match, and
    // starting at 18 misses both. Start positions at or past the end and an empty pattern also
    // give NO_POSITION.
    const Case cases[] = {
        {L"%ProgramFiles%\\x", 16, 0, L"%ProgramFiles%", 0},
        {L"C:%ProgramFiles%;%ProgramFiles%", 31, 0, L"%ProgramFiles%", 2},
        {L"C:%ProgramFiles%;%ProgramFiles%", 31, 16, L"%ProgramFiles%", 17},
        {L"C:%ProgramFiles%;%ProgramFiles%", 31, 3, L"%ProgramFiles%", 17},
        {L"C:%ProgramFiles%;%ProgramFiles%", 31, 18, L"%ProgramFiles%", NO_POSITION},
        {L"ab%ProgramFiles%", 16, 2, L"%ProgramFiles%", 2},            // ends at the last character
        {L"ab%ProgramFiles%", 15, 0, L"%ProgramFiles%", NO_POSITION},  // past the length
        {L"%programfiles%", 14, 0, L"%ProgramFiles%", NO_POSITION},    // case-sensitive
        {L"abc", 3, 0, L"abcd", NO_POSITION},
        {L"abc", 3, 3, L"c", NO_POSITION},
        {L"abc", 3, 9, L"a", NO_POSITION},
        {L"abc", 3, 0, L"", NO_POSITION},
        {L"", 0, 0, L"a", NO_POSITION},
        {L"aaab", 4, 0, L"aab", 1},
    };
    for (const Case& c : cases) {
        // The trace names text and start, because several rows share the same text.
        SCOPED_TRACE(std::wstring(c.text) + L" from " + std::to_wstring(c.start));
        TextDescriptor descriptor{c.text, c.length, 0};
        // Set anew for each case, so a call that failed to write the position would be noticed.
        uint32_t position = 0xdeadbeef;
        EXPECT_EQ(find(&descriptor, c.start, 0xFFFF, c.pattern, 0, 1200, 0x06000000, &position), 0);
        EXPECT_EQ(position, c.position);
    }
}

TEST(FindSubstringTest, CallsAreRecordedByTheLatestHost) {
    Host host;
    tessel::testing::HostProbe probe(host);
    FindSubstringFn find = ResolveFindSubstring(host);
    ASSERT_NE(find, nullptr);
    const wchar_t* text = L"ab%ProgramFiles%";
    TextDescriptor descriptor{text, 16, 9};
    uint32_t position = 0;
    EXPECT_EQ(find(&descriptor, 1, 0xFFFF, L"%ProgramFiles%", 0, 1200, 0x06000000, &position), 0);
    EXPECT_EQ(position, 2u);
    EXPECT_EQ(find(&descriptor, 3, 12, L"b", 5, 65001, 1, &position), ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(find(nullptr, 0, 0xFFFF, nullptr, 0, 1200, 0, &position), ERR_BAD_PARAMETER);

    const auto searches = probe.SubstringSearches();
    ASSERT_EQ(searches.size(), 3u);
    EXPECT_EQ(searches[0].text, text);
    EXPECT_EQ(searches[0].length, 16u);
    EXPECT_EQ(searches[0].descriptorReserved, 9u);
    EXPECT_EQ(searches[0].start, 1u);
    EXPECT_EQ(searches[0].limit, 0xFFFFu);
    EXPECT_EQ(searches[0].pattern, u"%ProgramFiles%");
    EXPECT_EQ(searches[0].reserved, 0u);
    EXPECT_EQ(searches[0].codePage, 1200);
    EXPECT_EQ(searches[0].flags, 0x06000000u);
    EXPECT_EQ(searches[1].start, 3u);
    EXPECT_EQ(searches[1].limit, 12u);
    EXPECT_EQ(searches[1].pattern, u"b");
    EXPECT_EQ(searches[1].reserved, 5u);
    EXPECT_EQ(searches[1].codePage, 65001);
    EXPECT_EQ(searches[1].flags, 1u);
    EXPECT_EQ(searches[2].text, nullptr);
    EXPECT_EQ(searches[2].length, 0u);
    EXPECT_TRUE(searches[2].pattern.empty());

    // A newer host takes the record over.
    {
        Host newer;
        tessel::testing::HostProbe newerProbe(newer);
        EXPECT_EQ(find(&descriptor, 0, 0xFFFF, L"a", 0, 1200, 0x06000000, &position), 0);
        EXPECT_EQ(newerProbe.SubstringSearches().size(), 1u);
    }
    EXPECT_EQ(probe.SubstringSearches().size(), 3u);
}

TEST(FindSubstringTest, RefusesWhatItCannotSearch) {
    Host host;
    FindSubstringFn find = ResolveFindSubstring(host);
    ASSERT_NE(find, nullptr);
    TextDescriptor descriptor{L"abc", 3, 0};
    uint32_t position = 0xdeadbeef;
    // The text does contain "b" at 1, so NO_POSITION below comes from the refused code page and
    // not from a failed search.
    EXPECT_EQ(find(&descriptor, 0, 0xFFFF, L"b", 0, 65001, 0x06000000, &position),
              ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(position, NO_POSITION);
    EXPECT_EQ(find(nullptr, 0, 0xFFFF, L"b", 0, 1200, 0x06000000, &position), ERR_BAD_PARAMETER);
    EXPECT_EQ(find(&descriptor, 0, 0xFFFF, nullptr, 0, 1200, 0x06000000, &position),
              ERR_BAD_PARAMETER);
    // With nowhere to put the answer the call must be refused, although its other arguments are
    // valid.
    EXPECT_EQ(find(&descriptor, 0, 0xFFFF, L"b", 0, 1200, 0x06000000, nullptr), ERR_BAD_PARAMETER);
}

}  // namespace
