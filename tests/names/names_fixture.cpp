/*
 * Gives each test a registry key of its own and a table of names whose exactness in the supported
 * code pages is stated beforehand. SetUp derives the key's path from the code page and the test,
 * clears leftovers, creates the key and checks the table against the platform. The helpers then
 * write below that key through the wide API, so names reach the registry unconverted, while
 * RootText and Object hand the same path to the module. TearDown closes the key before deleting
 * it.
 */
#include "names/names_fixture.h"

#include "support/program_run.h"
#include "support/reg_tool.h"

namespace win32_reg::test {

// An unsupported code page fails the test but is still returned, as a value that matches no
// enumerator; ExactHere then answers false.
CodePage RunningCodePage() {
    const UINT codePage = GetACP();
    EXPECT_TRUE(codePage == 1252 || codePage == 932 || codePage == 65001)
        << "names run in code page 1252, 932 or 65001, not " << codePage;
    return static_cast<CodePage>(codePage);
}

// The order matters: tests use a name's position as its id and pick the katakana as entry 7, so
// new names belong at the end.
const std::vector<CatalogName>& Catalog() {
    static const std::vector<CatalogName> names = {
        {"ascii", L"Plain", true, true, true},
        // 日本: its 1252 best fit is "??", a name of its own below.
        {"cjk", L"\u65e5\u672c", false, true, true},
        {"cyrillic", L"\u041f\u0440\u0438\u0432\u0435\u0442", false, true, true},
        // Łódź: its 1252 best fit is "Lodz", a name of its own below.
        {"polish", L"\u0141\u00f3d\u017a", false, false, true},
        {"latin-1", L"Gr\u00fc\u00dfe", true, false, true},
        // A surrogate pair.
        {"beyond the plane", L"\U0001F30D earth", false, false, true},
        // 0x92 and 0x80 in 1252; 932 has no euro sign.
        {"1252 high bytes", L"It\u2019s \u20ac5", true, false, true},
        // ソ is 0x83 0x5C in 932: its second byte is a backslash's.
        {"katakana", L"\u30bd\u30d5\u30c8", false, true, true},
        {"best fit of cjk", L"??", true, true, true},
        {"best fit of polish", L"Lodz", true, true, true},
    };
    return names;
}

bool ExactHere(const CatalogName& name) {
    switch (RunningCodePage()) {
        case CodePage::Western:
            return name.in1252;
        case CodePage::Japanese:
            return name.in932;
        case CodePage::Utf8:
            return name.in65001;
    }
    return false;
}

void NamesTest::SetUp() {
    LoadedModuleTest::SetUp();
    // A fatal failure in the base only returns from the base's SetUp, so it has to be asked for
    // here.
    if (HasFatalFailure()) {
        return;
    }
    codePage_ = RunningCodePage();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::string("Software\\Win32RegTests\\Names") +
            std::to_string(static_cast<int>(codePage_)) + "." + info->test_suite_name() + "." +
            info->name();
    // Names of parameterized tests contain slashes, as in "Suite/0".
    for (char& c : path_) {
        if (c == '/') {
            c = '_';
        }
    }
    // The result is ignored because the key is normally absent.
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, top_.Out(), nullptr),
              ERROR_SUCCESS);
    // The catalogue says what the code page holds; the platform must agree.
    for (const CatalogName& name : Catalog()) {
        EXPECT_EQ(AnsiOf(name.wide).has_value(), ExactHere(name)) << name.label;
    }
}

void NamesTest::TearDown() {
    // Empty when SetUp stopped before creating the key.
    if (top_) {
        top_.reset();
        RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    }
    LoadedModuleTest::TearDown();
}

// RootText("Lodz") ends in "\Lodz"; an empty argument gives the top key without a trailing
// backslash.
std::string NamesTest::RootText(const std::string& ansiBelow) const {
    return "hkcu\\" + path_ + (ansiBelow.empty() ? "" : "\\" + ansiBelow);
}

tessel::RegistryObject NamesTest::Object(bool writable) {
    return ReadyObject(host_, RootText(), writable);
}

void NamesTest::MakeKey(HKEY parent, const std::wstring& name, uint32_t id) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS)
        << Utf8(name);
    // A failed assertion in MakeDword returns only from there, so the key is still closed.
    MakeDword(key, L"id", id);
    RegCloseKey(key);
}

void NamesTest::MakeDword(HKEY parent, const std::wstring& name, uint32_t value) {
    ASSERT_EQ(RegSetValueExW(parent, name.c_str(), 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS)
        << Utf8(name);
}

std::wstring NamesTest::ExportText() {
    const std::u16string text =
        RegExportText("HKCU\\" + path_, "names-" + std::to_string(GetCurrentProcessId()));
    // Copies unit by unit; both types have 16 bits on Windows, so surrogate pairs survive.
    return std::wstring(text.begin(), text.end());
}

}  // namespace win32_reg::test
