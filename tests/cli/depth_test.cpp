// A tree deeper than the 512 levels every walk of the program goes (Wine holds such trees):
// query, find, compare and copy stop at the key below the last level and say why in words;
// the rest is listed, searched, compared or copied, and nothing else is written.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "cli_fixture.h"
#include "support/wide_names.h"

namespace win32_reg::test {
namespace {

constexpr int LEVELS = 515;

class DepthTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        // "Deep" and 515 levels below it, each named "é", the last holding a value.
        std::wstring path = L"Deep";
        for (int level = 0; level < LEVELS; ++level) {
            path += L"\\\u00e9";
        }
        RegKey key;
        ASSERT_EQ(RegCreateKeyExW(top(), path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  key.Out(), nullptr),
                  ERROR_SUCCESS);
        const DWORD data = 7;
        ASSERT_EQ(RegSetValueExW(key.get(), L"v", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&data), sizeof data),
                  ERROR_SUCCESS);
    }
    // The key `levels` levels below `top`, as the program prints it.
    static std::string Levels(const std::string& top, int levels) {
        std::string path = top;
        for (int level = 0; level < levels; ++level) {
            path += "\\\xc3\xa9";
        }
        return path;
    }
};

const std::string TOO_DEEP =
    ": ERR_BAD_PARAMETER (0x80000046), Windows error 0: more than 512 levels below the key "
    "walked, where every walk stops\n";

TEST_F(DepthTest, WalksStopAndSayWhy) {
    const std::string deep = Below("Deep");
    const std::string skipped = Levels(deep, 513);

    const ProgramResult query = Run({"query", "$K\\Deep", "--recursive"});
    EXPECT_EQ(query.exitCode, 3);
    EXPECT_EQ(query.err, "tessel-reg: query: skipped key " + skipped + TOO_DEEP);
    EXPECT_NE(query.out.find("\n\n0 values, 513 keys\n"), std::string::npos);

    const ProgramResult find = Run({"find", "$K\\Deep", "\xc3\xa9", "--keys"});
    EXPECT_EQ(find.exitCode, 3);
    EXPECT_EQ(find.err, "tessel-reg: find: skipped key " + skipped + TOO_DEEP);
    EXPECT_TRUE(find.out.ends_with("\n\n513 matches\n")) << find.out.substr(find.out.size() - 40);

    const ProgramResult compare = Run({"compare", "$K\\Deep", "$K\\Deep", "--recursive"});
    EXPECT_EQ(compare.exitCode, 3);
    EXPECT_EQ(compare.err, "tessel-reg: compare: skipped key " + skipped + TOO_DEEP +
                               "tessel-reg: compare: skipped key " + skipped + TOO_DEEP);

    // The module's copy stops below the same level; the walk names the key it stopped at.
    const ProgramResult copy = Run({"copy", "$K\\Deep", "$K\\Copy"});
    EXPECT_EQ(copy.exitCode, 3);
    EXPECT_EQ(copy.err, ModuleError("copy", BAD_PARAMETER, 0,
                                    "stopped at key " + skipped +
                                        ": more than 512 levels below the key walked, where "
                                        "every walk stops; what came before it was copied"));
    // What was copied: the levels above the key the copy stopped at, and no value.
    std::wstring path = L"Copy";
    for (int level = 0; level < 512; ++level) {
        path += L"\\\u00e9";
    }
    EXPECT_TRUE(WideKeyExists(top(), path));
    EXPECT_FALSE(WideKeyExists(top(), path + L"\\\u00e9"));
}

}  // namespace
}  // namespace win32_reg::test
