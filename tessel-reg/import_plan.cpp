#include "import_plan.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "encoding.h"
#include "key_walk.h"
#include "root_path.h"

namespace tessel_reg {
namespace {}  // namespace

unsigned SystemAnsiCodePage() {
    DWORD codePage = 0;
    if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(WCHAR)) == 0 ||
        codePage == 0) {
        return GetACP();
    }
    return codePage;
}

namespace {

std::optional<std::wstring> Decode(std::span<const std::byte> bytes, std::string& error) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("\xFF\xFE")) {
        if (text.size() % 2 != 0) {
            error = "UTF-16 text of an odd number of bytes";
            return std::nullopt;
        }
        std::wstring wide((text.size() - 2) / 2, L'\0');
        std::memcpy(wide.data(), text.data() + 2, text.size() - 2);
        return wide;
    }
    if (text.starts_with("\xEF\xBB\xBF")) {
        std::optional<std::wstring> wide = WideFromCodePage(CP_UTF8, text.substr(3));
        if (!wide) {
            error = "not UTF-8 text after its byte order mark";
        }
        return wide;
    }
    if (std::optional<std::wstring> wide = WideFromCodePage(CP_UTF8, text)) {
        return wide;
    }
    const unsigned codePage = SystemAnsiCodePage();
    std::optional<std::wstring> wide = WideFromCodePage(codePage, text);
    if (!wide) {
        error = "neither UTF-8 text nor text of the ANSI code page " + std::to_string(codePage);
    }
    return wide;
}

std::string Quoted(std::wstring_view text) {
    return "\"" + Utf8FromWide(text) + "\"";
}

// The registry's limits, in UTF-16 units: a key path, a key's own name, a path's levels, a
// value name.
constexpr size_t LONGEST_PATH = 32767;
constexpr size_t LONGEST_KEY_NAME = 255;
constexpr size_t LONGEST_VALUE_NAME = 16383;

// What the registry would refuse of a key path, found before anything is written: a zero
// character, an empty key name ("a\\\\b"), a key name longer than the 255 characters it
// holds, a path deeper than its 512 levels or longer than its 32767 units.
std::optional<std::string> RegistryRefusal(std::wstring_view given) {
    if (given.find(L'\0') != std::wstring_view::npos) {
        return "has a zero character";
    }
    if (given.size() > LONGEST_PATH) {
        return "is longer than the " + std::to_string(LONGEST_PATH) +
               " characters the registry holds";
    }
    std::wstring_view below = WithoutTrailingBackslash(given);
    below.remove_prefix(
        std::min(below.find(L'\\', below.starts_with(L'\\') ? 1 : 0), below.size()));
    size_t levels = 0;
    while (!below.empty()) {
        below.remove_prefix(1);  // the backslash before the name
        const std::wstring_view name = below.substr(0, below.find(L'\\'));
        if (name.empty()) {
            return "has an empty key name (two backslashes in a row)";
        }
        if (name.size() > LONGEST_KEY_NAME) {
            return "has a key name longer than the " + std::to_string(LONGEST_KEY_NAME) +
                   " characters the registry holds";
        }
        if (++levels > tessel::reg::MAX_KEY_DEPTH) {
            return "is deeper than the " + std::to_string(tessel::reg::MAX_KEY_DEPTH) +
                   " levels the registry holds";
        }
        below.remove_prefix(name.size());
    }
    return std::nullopt;
}

}  // namespace

PlanResult PlanImport(std::span<const std::byte> bytes, const std::string& file,
                      const std::optional<PathArgument>& into) {
    std::string error;
    std::optional<std::wstring> text = Decode(bytes, error);
    if (!text) {
        return {std::nullopt, file + ": " + error};
    }
    const size_t first = text->find_first_not_of(L" \t\r\n");
    // An empty or blank file gives npos, which must be excluded before indexing; it goes to the
    // .reg parser.
    if (first != std::wstring::npos && (*text)[first] == L'{') {
        return PlanJsonListing(Utf8FromWide(*text), file, into);
    }
    return PlanRegFile(*text, file, into);
}

std::optional<PathArgument> PlannedPath(std::wstring_view given, std::string& error) {
    if (std::optional<std::string> refusal = RegistryRefusal(given)) {
        error = "the key " + Quoted(given) + " " + *refusal;
        return std::nullopt;
    }
    // A key name of a file may hold a forward slash ("https://example.org"), which the command
    // line refuses as a typo; the hive must still end at a backslash.
    std::wstring slashless(given);
    std::replace(slashless.begin(), slashless.end(), L'/', L'_');
    switch (CheckRootPath(slashless).problem) {
        case PathProblem::None:
            break;
        case PathProblem::HiveRoot:
        case PathProblem::NoKey:
            error = "the key " + Quoted(given) + " names no key below its hive";
            return std::nullopt;
        default:
            error = "the key " + Quoted(given) + " is no path of a hive and a key below it";
            return std::nullopt;
    }
    std::optional<std::string> ansi = AnsiFromWide(given);
    std::optional<ParentSplit> split = SplitParent(given);
    std::optional<std::string> parent = split ? AnsiFromWide(split->parent) : std::string();
    std::optional<std::string> leaf = split ? AnsiFromWide(split->leaf) : std::string();
    if (!ansi || !parent || !leaf) {
        error = "the key " + Quoted(given) + " has a character with no form in the ANSI code page";
        return std::nullopt;
    }
    PathArgument path;
    path.given = std::wstring(given);
    path.ansi = std::move(*ansi);
    if (split) {
        path.split = PathArgument::Split{std::move(*parent), std::move(*leaf)};
    }
    return path;
}

bool TakeValueName(std::wstring_view name, PlannedValue& value, std::string& error) {
    std::optional<std::string> ansi = AnsiFromWide(name);
    if (!ansi || name.find(L'\0') != std::wstring_view::npos) {
        error = "the value name " + Quoted(name) + " has a character the module cannot name";
        return false;
    }
    if (name.size() > LONGEST_VALUE_NAME || ansi->size() > LONGEST_PATH) {
        error = "the value name " + Quoted(name.substr(0, 40)) + "... is longer than the " +
                std::to_string(LONGEST_VALUE_NAME) + " characters the registry holds";
        return false;
    }
    value.name = std::move(*ansi);
    value.nameGiven = std::wstring(name);
    return true;
}

bool CheckText(std::wstring_view text, std::string_view shownName, std::string& error) {
    if (text.find(L'\0') != std::wstring_view::npos) {
        error = "the text of " + std::string(shownName) +
                " has a zero character, which would end it early";
        return false;
    }
    return true;
}

}  // namespace tessel_reg
