#include "root_path.h"

#include <array>

namespace tessel_reg {
namespace {

// In the order the module tries them: the first that matches wins.
constexpr std::array<std::string_view, 14> kHivePrefixes = {
    "hklm", "HKEY_LOCAL_MACHINE", "hkcu", "HKEY_CURRENT_USER",     "hkcr", "HKEY_CLASSES_ROOT",
    "hku",  "HKEY_USERS",         "hkpd", "HKEY_PERFORMANCE_DATA", "hkcc", "HKEY_CURRENT_CONFIG",
    "hkdd", "HKEY_DYN_DATA",
};

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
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

}  // namespace

PathProblem CheckRootPath(std::string_view path) {
    if (path.empty()) {
        return PathProblem::Empty;
    }
    bool absolute = false;
    if (path.front() == '\\') {
        path.remove_prefix(1);
        absolute = true;
    }
    for (std::string_view prefix : kHivePrefixes) {
        if (StartsWithNoCase(path, prefix)) {
            path.remove_prefix(prefix.size());
            if (!path.empty() && path.front() == '\\') {
                path.remove_prefix(1);
            }
            absolute = true;
            break;
        }
    }
    if (!absolute) {
        return PathProblem::Relative;
    }
    return WithoutTrailingBackslash(path).empty() ? PathProblem::NoKey : PathProblem::None;
}

std::string_view WithoutTrailingBackslash(std::string_view path) {
    if (!path.empty() && path.back() == '\\') {
        path.remove_suffix(1);
    }
    return path;
}

std::wstring_view WithoutTrailingBackslash(std::wstring_view path) {
    if (!path.empty() && path.back() == L'\\') {
        path.remove_suffix(1);
    }
    return path;
}

std::optional<ParentSplit> SplitParent(std::string_view path) {
    std::string_view key = WithoutTrailingBackslash(path);
    size_t separator = key.rfind('\\');
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view parent = key.substr(0, separator);
    if (CheckRootPath(parent) != PathProblem::None) {
        return std::nullopt;
    }
    return ParentSplit{std::string(parent), std::string(key.substr(separator + 1))};
}

}  // namespace tessel_reg
