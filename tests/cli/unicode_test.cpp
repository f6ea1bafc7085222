// Text beyond ASCII: UTF-16 arguments in, UTF-8 output out, wide text stored exactly, ANSI
// text in the program's code page (UTF-8; the system's without the manifest).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_fixture.h"

namespace win32_reg::test {
namespace {

class UnicodeTest : public CliTest {};

// Latin, the euro sign, CJK and a character beyond the basic plane (a surrogate pair).
const std::u16string WIDE = u"Gr\u00fc\u00dfe \u20ac \u65e5\u672c \U0001F600";
const std::string UTF8 =
    "Gr\xc3\xbc\xc3\x9f"
    "e \xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80";

TEST_F(UnicodeTest, WideTextRoundTrips) {
    ExpectRun({"set", "$K", "Wide", "wtext", UTF8}, {0, "", ""});
    EXPECT_EQ(Stored("", "Wide"), WideValue(WIDE));
    ExpectRun({"get", "$K", "Wide", "--as", "wtext"}, {0, ValueLine(0, "Wide", "wtext", UTF8), ""});
    ExpectRun({"get", "$K", "Wide", "--as", "string", "--json"},
              {0,
               "{\"path\":" + JsonText(Top()) +
                   ",\"name\":\"Wide\",\"type\":\"wtext\",\"typeId\":10,\"size\":" +
                   std::to_string(2 * (WIDE.size() + 1)) + ",\"data\":\"" + UTF8 + "\"}\n",
               ""});
    ExpectRun({"query", "$K"},
              {0, Top() + "\n" + ValueLine(1, "Wide", "wtext", UTF8) + CountsTail(1, 0), ""});
    // reg's export file holds the text as it is.
    const std::u16string exported = RegExport(RegTop());
    EXPECT_NE(exported.find(u"\"Wide\"=\"" + WIDE + u"\"\r\n"), std::u16string::npos);
}

// Without its manifest the program runs in the system's ANSI code page: ANSI text goes
// through that code page, a character it has is stored and read back, one it lacks is a usage
// error.
TEST_F(UnicodeTest, AnsiText) {
    UseSystemCodePage();
    const UINT codePage = GetACP();
    if (codePage == CP_UTF8) {
        GTEST_SKIP() << "every character has an ANSI form in code page " << codePage;
    }
    BOOL lossy = FALSE;
    char ansi[8];
    const int length =
        WideCharToMultiByte(codePage, 0, L"\u00e9", 1, ansi, sizeof ansi, nullptr, &lossy);
    ASSERT_TRUE(length == 1 && !lossy) << "code page " << codePage << " has no e acute";

    ExpectRun({"set", "$K", "Ansi", "text", "caf\xc3\xa9"}, {0, "", ""});
    EXPECT_EQ(ReadStored(top(), "Ansi", QueryWith::Ansi),
              (StoredValue{REG_SZ, {'c', 'a', 'f', static_cast<uint8_t>(ansi[0]), 0}}));
    EXPECT_EQ(Stored("", "Ansi"), WideValue(u"caf\u00e9"));
    ExpectRun({"get", "$K", "Ansi", "--as", "text"},
              {0, ValueLine(0, "Ansi", "text", "caf\xc3\xa9"), ""});
    ExpectRun({"get", "$K", "Ansi", "--as", "wtext"},
              {0, ValueLine(0, "Ansi", "wtext", "caf\xc3\xa9"), ""});

    // Text, names and paths are ANSI for the module: a character without an ANSI form is
    // refused before anything is written.
    ExpectUsageError(Run({"set", "$K", "Cjk", "text", "\xe6\x97\xa5"}), "set");
    EXPECT_FALSE(Stored("", "Cjk").has_value());
    ExpectUsageError(Run({"set", "$K", "\xe6\x97\xa5", "dword", "1"}), "set");
    ExpectUsageError(Run({"set", "$K\\\xe6\x97\xa5", "V", "dword", "1"}), "set");
    ExpectUsageError(Run({"get", "$K", "\xe6\x97\xa5"}), "get");
    ExpectUsageError(Run({"copy", "$K", "$K\\\xe6\x97\xa5"}), "copy");
    EXPECT_EQ(ValueNames(top()), std::vector<std::string>{"Ansi"});
    EXPECT_EQ(SubKeyCount(top()), 0u);
    // Names of the code page, set with the Win32 API, listed in UTF-8.
    {
        HKEY sub = nullptr;
        ASSERT_EQ(RegCreateKeyExW(top(), L"Gr\u00fcn", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub,
                                  nullptr),
                  ERROR_SUCCESS);
        const Bytes data = WideBytes(u"\u00df");
        EXPECT_EQ(
            RegSetValueExW(sub, L"\u00fc", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
        RegCloseKey(sub);
    }
    ExpectRun({"query", "$K\\Gr\xc3\xbcn", "--json"},
              {0,
               "{\"path\":" + JsonText(Below("Gr\xc3\xbcn")) +
                   ",\"values\":[{\"name\":\"\xc3\xbc\",\"type\":\"wtext\",\"typeId\":10,"
                   "\"data\":\"\xc3\x9f\"}],\"keys\":[],\"valueCount\":1,\"keyCount\":0}\n",
               ""});
    ExpectRun({"query", "$K"}, {0,
                                Top() + "\n" + ValueLine(1, "Ansi", "wtext", "caf\xc3\xa9") +
                                    KeyLine(1, "Gr\xc3\xbcn") + CountsTail(1, 1),
                                ""});
    // A key name of the code page, given in UTF-16, names the same key the Win32 API sees.
    ExpectRun({"set", "$K\\Caf\xc3\xa9", "V", "dword", "1"}, {0, "", ""});
    RegKey key = OpenIfExists(top(), "Caf\xc3\xa9");
    ASSERT_TRUE(key);
    EXPECT_EQ(ReadStored(key.get(), "V"), DwordValue(1));
}

}  // namespace
}  // namespace win32_reg::test
