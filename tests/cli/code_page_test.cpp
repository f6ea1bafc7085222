// tessel-reg-acp in a multi-byte code page (932, where the second byte of a character can be
// the byte of a backslash): paths are checked and split on characters, so each names the key
// it spells. The cli_cp932 run starts the test program in that code page; elsewhere the test
// is skipped.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "cli_fixture.h"
#include "tree_views.h"

namespace win32_reg::test {
namespace {

class MultiByteCodePage : public CliTest {};

// 表, ソ and 予: in code page 932 each ends in the byte 0x5C.
const std::string OMOTE = "\xe8\xa1\xa8";
const std::string SO = "\xe3\x82\xbd";
const std::string YO = "\xe4\xba\x88";

TEST_F(MultiByteCodePage, PathsSplitOnCharacters) {
    UseSystemCodePage();
    if (GetACP() != 932) {
        GTEST_SKIP() << "code page " << GetACP() << "; the cli_cp932 run uses 932";
    }
    {
        char bytes[4] = {};
        ASSERT_EQ(WideCharToMultiByte(932, 0, L"\u8868", 1, bytes, sizeof bytes, nullptr, nullptr),
                  2);
        ASSERT_EQ(bytes[1], '\\');
    }
    const std::u16string omote = Utf16(OMOTE);
    const std::u16string so = Utf16(SO);
    const std::u16string yo = Utf16(YO);
    ExpectRun({"set", "$K\\" + SO + "\\" + OMOTE, YO, "dword", "1"}, {0, "", ""});
    ExpectRun({"set", "$K\\" + SO + "\\" + YO + "\\", OMOTE, "text", SO}, {0, "", ""});
    ExpectRun({"set", "$K\\" + OMOTE, "V", "dword", "3"}, {0, "", ""});
    Tree expected = {{u"", {}},
                     {so, {}},
                     {so + u"\\" + omote, {{yo, DwordValue(1)}}},
                     {so + u"\\" + yo, {{omote, WideValue(so)}}},
                     {omote, {{u"V", DwordValue(3)}}}};
    EXPECT_TRUE(SameTree(expected, SnapshotAt(top(), u"")));

    ExpectRun({"get", "$K\\" + SO + "\\" + YO, OMOTE}, {0, ValueLine(0, OMOTE, "wtext", SO), ""});
    size_t values = 0;
    size_t keys = 0;
    const std::string listing = ExpectedListing(top(), 1, values, keys);
    ExpectRun({"query", "$K", "--recursive"}, {0, Top() + "\n" + listing + CountsTail(3, 4), ""});
    ExpectRun({"copy", "$K\\" + SO, "$K\\" + OMOTE + "\\" + SO}, {0, "", ""});
    expected[omote + u"\\" + so] = {};
    expected[omote + u"\\" + so + u"\\" + omote] = {{yo, DwordValue(1)}};
    expected[omote + u"\\" + so + u"\\" + yo] = {{omote, WideValue(so)}};
    EXPECT_TRUE(SameTree(expected, SnapshotAt(top(), u"")));

    // delete splits the path before the last character, not inside it.
    ExpectRun({"delete", "$K\\" + SO + "\\" + OMOTE}, {0, "", ""});
    expected.erase(so + u"\\" + omote);
    EXPECT_TRUE(SameTree(expected, SnapshotAt(top(), u"")));
    ExpectRun({"delete", "$K\\" + OMOTE + "\\" + SO + "\\"}, {0, "", ""});
    expected = WithoutSubtree(expected, omote + u"\\" + so);
    EXPECT_TRUE(SameTree(expected, SnapshotAt(top(), u"")));
    ExpectRun({"clean", "$K\\" + SO}, {0, "", ""});
    expected = WithoutSubtree(expected, so);
    expected[so];
    EXPECT_TRUE(SameTree(expected, SnapshotAt(top(), u"")));
}

}  // namespace
}  // namespace win32_reg::test
