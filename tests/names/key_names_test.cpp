// A key's own name and the root bindings over names in every language: GetKeyName hands out
// the exact form, terminated and sized for it, or refuses; SetRootKey records that form; a root
// path in the code page opens the key it names, also where a character's second byte has the
// value of a backslash (code page 932).
#include <cstring>

#include "names/names_fixture.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;

constexpr uint32_t NO_FORM = ERROR_NO_UNICODE_TRANSLATION;
constexpr char FILL = 'x';

class KeyNamesTest : public NamesTest {
  protected:
    // Every catalogue name as a sub-key whose "id" is its place in the catalogue.
    void SetUp() override {
        NamesTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        for (uint32_t id = 0; id < Catalog().size(); ++id) {
            MakeKey(top(), Catalog()[id].wide, id);
        }
    }

    // The sub-key, opened by the test itself.
    RegKey Open(const CatalogName& name) const { return OpenKey(top(), Utf8(name.wide), KEY_READ); }
};

TEST_F(KeyNamesTest, GetKeyNameHandsOutTheExactFormTerminatedOrRefuses) {
    RegistryObject registry = Object(false);
    for (const CatalogName& name : Catalog()) {
        SCOPED_TRACE(name.label);
        RegKey key = Open(name);
        const std::optional<std::string> ansi = AnsiOf(name.wide);
        const uint32_t nameLength = static_cast<uint32_t>(2 * name.wide.size());

        uint32_t size = UNTOUCHED;
        const tessel::Status query = registry.GetKeyName(&size, key.get(), nullptr, 0);
        char buffer[600];
        std::memset(buffer, FILL, sizeof buffer);
        uint32_t written = UNTOUCHED;
        if (!ansi) {
            EXPECT_EQ(query, ERR_UNEXPECTED);
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(registry.LastWinError().value, NO_FORM);
            EXPECT_EQ(registry.GetKeyName(&written, key.get(), buffer, sizeof buffer),
                      ERR_UNEXPECTED);
            EXPECT_EQ(written, 0u);
            EXPECT_EQ(registry.LastWinError().value, NO_FORM);
            EXPECT_EQ(std::string(buffer, 8), std::string(8, FILL)) << "no best fit handed out";
            continue;
        }
        // The size query covers NameLength and the form with its zero, whichever is more: in
        // a multi-byte code page the form can take more bytes than NameLength.
        const uint32_t needed =
            std::max<uint32_t>(nameLength, static_cast<uint32_t>(ansi->size()) + 1);
        EXPECT_EQ(query, 0);
        EXPECT_EQ(size, needed);
        ASSERT_LE(size, sizeof buffer);
        EXPECT_EQ(registry.GetKeyName(&written, key.get(), buffer, size), 0);
        EXPECT_EQ(written, ansi->size());
        EXPECT_EQ(std::string(buffer, ansi->size() + 1), *ansi + '\0');
        EXPECT_EQ(buffer[size], FILL) << "nothing past the size asked for";
        // One byte short of the form and its zero: refused, whatever NameLength says.
        if (ansi->size() + 1 > nameLength) {
            std::memset(buffer, FILL, sizeof buffer);
            EXPECT_EQ(registry.GetKeyName(&written, key.get(), buffer,
                                          static_cast<uint32_t>(ansi->size())),
                      ERR_BUFFER_TOO_SMALL);
            EXPECT_EQ(std::string(buffer, 8), std::string(8, FILL));
        }
    }
}

TEST_F(KeyNamesTest, SetRootKeyRecordsTheExactNameOrRefuses) {
    for (const CatalogName& name : Catalog()) {
        SCOPED_TRACE(name.label);
        RegKey key = Open(name);
        auto [created, registry] = tessel::RegistryObject::Create(host_);
        ASSERT_EQ(created, 0);
        const std::optional<std::string> ansi = AnsiOf(name.wide);
        const tessel::Status status = registry.SetRootKey(key.get(), 0);
        if (!ansi) {
            EXPECT_EQ(status, ERR_UNEXPECTED);
            EXPECT_EQ(registry.LastWinError().value, NO_FORM);
            EXPECT_EQ(registry.RootPoint().value, "") << "no path recorded";
            continue;
        }
        ASSERT_EQ(status, 0);
        // The recorded path is the key's own name, and a relative path goes on from it.
        EXPECT_EQ(registry.RootPoint().value, *ansi);
        uint32_t type = value_type::U32;
        uint32_t id = UNTOUCHED;
        EXPECT_EQ(registry.GetValue(nullptr, nullptr, "id", &type, &id, sizeof id), 0);
        EXPECT_EQ(id, static_cast<uint32_t>(&name - Catalog().data()));
    }
}

TEST_F(KeyNamesTest, RootPathsInTheCodePageOpenTheKeysTheyName) {
    for (const CatalogName& name : Catalog()) {
        const std::optional<std::string> ansi = AnsiOf(name.wide);
        if (!ansi) {
            continue;
        }
        SCOPED_TRACE(name.label);
        const uint32_t id = static_cast<uint32_t>(&name - Catalog().data());
        // With and without a trailing backslash, through the property and SetRootStr.
        for (const std::string& text : {RootText(*ansi), RootText(*ansi) + "\\"}) {
            auto [created, registry] = tessel::RegistryObject::Create(host_);
            ASSERT_EQ(created, 0);
            ASSERT_EQ(registry.SetRootPoint(text), 0);
            // The current user's hive is opened through the host's token: no short name.
            EXPECT_EQ(registry.RootPoint().value, TopPath() + "\\" + *ansi);
            ASSERT_EQ(registry.Ready(), 0);
            uint32_t type = value_type::U32;
            uint32_t value = UNTOUCHED;
            EXPECT_EQ(registry.GetValue(nullptr, nullptr, "id", &type, &value, sizeof value), 0);
            EXPECT_EQ(value, id);

            ASSERT_EQ(registry.SetRootStr(text.c_str(), 0), 0);
            EXPECT_NE(registry.RootHandle().value, nullptr);
            value = UNTOUCHED;
            EXPECT_EQ(registry.GetValue(nullptr, nullptr, "id", &type, &value, sizeof value), 0);
            EXPECT_EQ(value, id);
            EXPECT_EQ(registry.SetRootStr(nullptr, 1), 0);
        }
    }
}

// In code page 932 the katakana ソ is 0x83 0x5C: a path ending in it ends in a byte of the
// backslash's value that is no separator.
TEST_F(KeyNamesTest, ASecondByteOfTheBackslashsValueIsNoSeparator) {
    const CatalogName& katakana = Catalog()[7];
    ASSERT_EQ(katakana.wide, L"\u30bd\u30d5\u30c8");
    const std::wstring so = L"\u30bd";
    MakeKey(top(), so, 77);
    const std::optional<std::string> ansi = AnsiOf(so);
    if (!ansi) {
        GTEST_SKIP() << "the code page has no form of the katakana";
    }
    if (codePage_ == CodePage::Japanese) {
        EXPECT_EQ(*ansi, "\x83\x5c");
    }
    for (const std::string& text : {RootText(*ansi), RootText(*ansi) + "\\"}) {
        auto [created, registry] = tessel::RegistryObject::Create(host_);
        ASSERT_EQ(created, 0);
        uint32_t taken = UNTOUCHED;
        const std::string withZero = text + '\0';
        ASSERT_EQ(registry.SetProperty(PROP_ROOT_POINT, withZero.data(),
                                       static_cast<uint32_t>(withZero.size()), &taken),
                  0);
        EXPECT_EQ(taken, TopPath().size() + 1 + ansi->size());
        EXPECT_EQ(registry.RootPoint().value, TopPath() + "\\" + *ansi);
        ASSERT_EQ(registry.Ready(), 0);
        uint32_t type = value_type::U32;
        uint32_t value = UNTOUCHED;
        EXPECT_EQ(registry.GetValue(nullptr, nullptr, "id", &type, &value, sizeof value), 0);
        EXPECT_EQ(value, 77u);
    }
}

}  // namespace
}  // namespace win32_reg::test
