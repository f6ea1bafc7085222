// Names and text outside ASCII, through the module as shipped, in the code page the program
// runs in: 1252 (no manifest entry), 932 (the same program with LC_ALL=ja_JP.UTF-8) or 65001
// (the program with UTF-8 as its ANSI code page in its manifest). Every method either acts on
// the entry it names or refuses with nothing changed; the registry is read back with the wide
// API and, as a second opinion, with Wine's reg export.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/module_fixture.h"
#include "support/registry_tree.h"
#include "support/wide_names.h"
#include "tessel/client/reg_key.h"

namespace win32_reg::test {

// The code pages the names run under.
enum class CodePage { Western = 1252, Japanese = 932, Utf8 = 65001 };

// The running process's ANSI code page; a test failure for any other.
CodePage RunningCodePage();

// A name of the catalogue and where its ANSI form is exact.
struct CatalogName {
    const char* label;
    std::wstring wide;
    bool in1252;
    bool in932;
    bool in65001;
};

// Names in CJK, Cyrillic, Latin with diacritics that best-fit to ASCII look-alikes, beyond the
// BMP, the bytes 0x80 to 0x9F of code page 1252, a katakana whose second byte in 932 is a
// backslash, and the names the best fits of some of them collide with ("??", "Lodz").
const std::vector<CatalogName>& Catalog();

// Whether the name has an exact form in the running code page, by the catalogue.
bool ExactHere(const CatalogName& name);

// A key below HKEY_CURRENT_USER\Software\Win32RegTests named after the test and the code page.
class NamesTest : public LoadedModuleTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    HKEY top() const { return top_.get(); }
    std::string TopPath() const { return path_; }
    // The module's root path text of the key, or of a key below it given in ANSI.
    std::string RootText(const std::string& ansiBelow = {}) const;

    // A writable or read-only object bound to the top key, made ready.
    tessel::RegistryObject Object(bool writable);

    // Creates a sub-key by its wide name, with a REG_DWORD "id" of `id`; closes it.
    void MakeKey(HKEY parent, const std::wstring& name, uint32_t id);
    // A REG_DWORD value of that wide name.
    void MakeDword(HKEY parent, const std::wstring& name, uint32_t value);
    // Wine's reg export of the top key, as UTF-16 text with the top's path replaced by <top>.
    std::wstring ExportText();

    CodePage codePage_ = CodePage::Western;

  private:
    std::string path_;
    tessel::RegKey top_;
};

}  // namespace win32_reg::test
