#include "root_path.h"

#include <array>

namespace tessel_reg {
namespace {

// The hive names the module knows. None is a prefix of another, so the one that a path's
// first component starts with is the one the module matches.
constexpr std::array<std::wstring_view, 14> kHiveNames = {
    L"hklm", L"HKEY_LOCAL_MACHINE",    L"hkcu", L"HKEY_CURRENT_USER",
    L"hkcr", L"HKEY_CLASSES_ROOT",     L"hku",  L"HKEY_USERS",
    L"hkpd", L"HKEY_PERFORMANCE_DATA", L"hkcc", L"HKEY_CURRENT_CONFIG",
    L"hkdd", L"HKEY_DYN_DATA",
};

wchar_t LowerAscii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (LowerAscii(text[i]) != LowerAscii(prefix[i])) {
            return false;
        }
    }
    return true;
}

// The hive name that the text starts with, as the module matches it: any letter case, with
// anything after it.
std::optional<std::wstring_view> HivePrefix(std::wstring_view text) {
    for (std::wstring_view name : kHiveNames) {
        if (StartsWithNoCase(text, name)) {
            return text.substr(0, name.size());
        }
    }
    return std::nullopt;
}

}  // namespace

PathCheck CheckRootPath(std::wstring_view path) {
    if (path.empty()) {
        return {PathProblem::Empty, {}};
    }
    bool absolute = false;
    if (path.front() == L'\\') {
        path.remove_prefix(1);
        absolute = true;
    }
    if (std::optional<std::wstring_view> hive = HivePrefix(path)) {
        path.remove_prefix(hive->size());
        if (!path.empty() && path.front() != L'\\') {
            return {PathProblem::HiveRunOn, *hive};
        }
        if (!path.empty()) {
            path.remove_prefix(1);
        }
        absolute = true;
    }
    if (!absolute) {
        return {PathProblem::Relative, {}};
    }
    return {WithoutTrailingBackslash(path).empty() ? PathProblem::NoKey : PathProblem::None, {}};
}

std::wstring_view WithoutTrailingBackslash(std::wstring_view path) {
    if (!path.empty() && path.back() == L'\\') {
        path.remove_suffix(1);
    }
    return path;
}

std::optional<ParentSplit> SplitParent(std::wstring_view path) {
    std::wstring_view key = WithoutTrailingBackslash(path);
    size_t separator = key.rfind(L'\\');
    if (separator == std::wstring_view::npos) {
        return std::nullopt;
    }
    std::wstring_view parent = key.substr(0, separator);
    if (CheckRootPath(parent).problem != PathProblem::None) {
        return std::nullopt;
    }
    return ParentSplit{std::wstring(parent), std::wstring(key.substr(separator + 1))};
}

}  // namespace tessel_reg
