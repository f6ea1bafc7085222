// The names and texts of the stress run: ASCII beside names and texts that code page 1252
// holds, so that the module's ANSI methods can name every one of them exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32_reg::test::stress {

// A name in the forms the run needs: UTF-16 for the registry, ANSI for the module's
// methods, UTF-8 for the trees the run compares (registry_tree.h).
struct Name {
    std::wstring wide;
    std::string ansi;
    std::string utf8;
};

// Sub-key names of the threads' own trees and of the shared tree; no two differ only in case.
const std::vector<Name>& KeyNameSet();
// Value names, likewise.
const std::vector<Name>& ValueNameSet();
// Names of the keys below the copies area that the copies object takes as its root.
const std::vector<Name>& CopyNameSet();
// Texts that values hold.
const std::vector<std::wstring>& TextSet();

// Whether the set holds a name of that ANSI or UTF-8 form.
bool HoldsAnsi(const std::vector<Name>& names, std::string_view ansi);
bool HoldsUtf8(const std::vector<Name>& names, std::string_view utf8);

// The count that a name SetValueByIndex gave a value it created holds, as in
// "0007__{3F2A9C41-7B5D-4E08-A1C6-52D9E07B8F34}"; nullopt for any other name.
std::optional<uint32_t> GeneratedNameCount(std::string_view name);

// Between the process's ANSI code page and UTF-16 or UTF-8. AnsiFromWide gives "" for a text
// without an exact form (none of the sets above has one).
std::string AnsiFromWide(std::wstring_view wide);
std::wstring WideFromAnsi(std::string_view ansi);
std::string Utf8FromAnsi(std::string_view ansi);
std::string AnsiFromUtf8(std::string_view utf8);

}  // namespace win32_reg::test::stress
