#include "root_path.h"

#include <array>

#include "encoding.h"

namespace tessel_reg {
namespace {

// The hive names the module knows, with the predefined key of each. None is a prefix of
// another, so the one that a path's first component starts with is the one the module matches.
struct Hive {
    std::wstring_view name;
    HKEY key;
};
const std::array<Hive, 14> kHives = {{
    {L"hklm", HKEY_LOCAL_MACHINE},
    {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {L"hkcu", HKEY_CURRENT_USER},
    {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {L"hkcr", HKEY_CLASSES_ROOT},
    {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {L"hku", HKEY_USERS},
    {L"HKEY_USERS", HKEY_USERS},
    {L"hkpd", HKEY_PERFORMANCE_DATA},
    {L"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
    {L"hkcc", HKEY_CURRENT_CONFIG},
    {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {L"hkdd", HKEY_DYN_DATA},
    {L"HKEY_DYN_DATA", HKEY_DYN_DATA},
}};

// The hive that the text starts with, as the module matches it: any letter case, with
// anything after it.
const Hive* HivePrefix(std::wstring_view text) {
    for (const Hive& hive : kHives) {
        if (text.size() >= hive.name.size() &&
            EqualsIgnoringAsciiCase(text.substr(0, hive.name.size()), hive.name)) {
            return &hive;
        }
    }
    return nullptr;
}

}  // namespace

PathCheck CheckRootPath(std::wstring_view path) {
    if (path.empty()) {
        return {PathProblem::Empty, {}};
    }
    if (path.find(L'/') != std::wstring_view::npos) {
        return {PathProblem::Slash, {}};
    }
    bool absolute = false;
    if (path.front() == L'\\') {
        path.remove_prefix(1);
        absolute = true;
    }
    if (const Hive* hive = HivePrefix(path)) {
        const std::wstring_view spelled = path.substr(0, hive->name.size());
        path.remove_prefix(spelled.size());
        if (!path.empty() && path.front() == L':') {
            return {PathProblem::HiveColon, spelled};
        }
        if (!path.empty() && path.front() != L'\\') {
            return {PathProblem::HiveRunOn, spelled};
        }
        if (WithoutTrailingBackslash(path).empty()) {
            return {PathProblem::HiveRoot, spelled, hive->key};
        }
        return {};
    }
    if (!absolute) {
        return {PathProblem::UnknownHive, path.substr(0, path.find(L'\\'))};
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
