// FindSubstring, reached through the import table as the module reaches it.
#include <gtest/gtest.h>

#include <string>

#include "frame/host/root.h"
#include "frame/host/tables.h"
#include "frame/status.h"
#include "tessel/host.h"

namespace {

using namespace tessel;
using namespace win32_reg;

FindSubstringFn ResolveFindSubstring(Host& host) {
    FindSubstringFn find = nullptr;
    const ImportRow rows[] = {
        {reinterpret_cast<uint64_t>(&find), EXPORTER_TEXT, FUNCTION_FIND_SUBSTRING},
        {0, 0, 0},
    };
    EXPECT_EQ(RootResolveImportTable(host.root(), nullptr, rows, 6), 0);
    return find;
}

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
        SCOPED_TRACE(std::wstring(c.text) + L" from " + std::to_wstring(c.start));
        TextDescriptor descriptor{c.text, c.length, 0};
        uint32_t position = 0xdeadbeef;
        EXPECT_EQ(find(&descriptor, c.start, 0xFFFF, c.pattern, 0, 1200, 0x06000000, &position), 0);
        EXPECT_EQ(position, c.position);
    }
}

TEST(FindSubstringTest, RefusesWhatItCannotSearch) {
    Host host;
    FindSubstringFn find = ResolveFindSubstring(host);
    ASSERT_NE(find, nullptr);
    TextDescriptor descriptor{L"abc", 3, 0};
    uint32_t position = 0xdeadbeef;
    EXPECT_EQ(find(&descriptor, 0, 0xFFFF, L"b", 0, 65001, 0x06000000, &position),
              ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(position, NO_POSITION);
    EXPECT_EQ(find(nullptr, 0, 0xFFFF, L"b", 0, 1200, 0x06000000, &position), ERR_BAD_PARAMETER);
    EXPECT_EQ(find(&descriptor, 0, 0xFFFF, nullptr, 0, 1200, 0x06000000, &position),
              ERR_BAD_PARAMETER);
    EXPECT_EQ(find(&descriptor, 0, 0xFFFF, L"b", 0, 1200, 0x06000000, nullptr), ERR_BAD_PARAMETER);
}

}  // namespace
