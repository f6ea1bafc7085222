#include "root_path.h"

#include <sddl.h>

#include <algorithm>
#include <vector>

#include "encoding.h"
#include "tessel/reg.h"

namespace tessel_reg {
namespace {

using Components = std::vector<std::wstring>;

// As the registry compares names: in any letter case.
std::wstring Upper(std::wstring_view name) {
    std::wstring upper(name);
    if (!upper.empty()) {
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()),
                     upper.data(), static_cast<int>(upper.size()));
    }
    return upper;
}

// The process's user, as the host's token names it: the name of the user's hive below
// HKEY_USERS. Empty when it cannot be read.
std::wstring ReadProcessUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    alignas(TOKEN_USER) BYTE buffer[256];
    DWORD size = 0;
    std::wstring sid;
    wchar_t* text = nullptr;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
        sid = Upper(text);
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

// Read once: import compares every key of a file with the key it writes below.
const std::wstring& ProcessUserSid() {
    static const std::wstring sid = ReadProcessUserSid();
    return sid;
}

// The native paths a root path may name, each as upper-case components from the registry's
// top ("MACHINE", "USER", ...).
std::vector<Components> NativeForms(std::wstring_view path) {
    if (!path.empty() && path.front() == L'\\') {
        path.remove_prefix(1);
    }
    HKEY hive = HKEY_LOCAL_MACHINE;
    if (const std::optional<tessel::reg::HiveMatch> prefix = tessel::reg::HiveAtStart(path)) {
        hive = prefix->hive->key;
        path.remove_prefix(prefix->length);
    }
    Components below;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find(L'\\', start), path.size());
        if (end > start) {
            below.push_back(Upper(path.substr(start, end - start)));
        }
        start = end + 1;
    }
    const auto under = [&below](Components top) {
        top.insert(top.end(), below.begin(), below.end());
        return top;
    };
    if (hive == HKEY_LOCAL_MACHINE) {
        return {under({L"MACHINE"})};
    }
    if (hive == HKEY_USERS) {
        return {under({L"USER"})};
    }
    if (hive == HKEY_CURRENT_USER) {
        return {under({L"USER", ProcessUserSid()})};
    }
    if (hive == HKEY_CLASSES_ROOT) {
        return {under({L"MACHINE", L"SOFTWARE", L"CLASSES"}),
                under({L"USER", ProcessUserSid(), L"SOFTWARE", L"CLASSES"})};
    }
    if (hive == HKEY_CURRENT_CONFIG) {
        return {
            under({L"MACHINE", L"SYSTEM", L"CURRENTCONTROLSET", L"HARDWARE PROFILES", L"CURRENT"})};
    }
    return {under({hive == HKEY_PERFORMANCE_DATA ? L"PERFDATA" : L"DYNDATA"})};
}

bool StartsWith(const Components& path, const Components& prefix) {
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Below HKEY_LOCAL_MACHINE\Software each view has keys of its own.
bool InSplitViews(const Components& path) {
    return StartsWith(path, {L"MACHINE", L"SOFTWARE"});
}

// How b lies against a, and how many levels below a it lies when it does.
struct Placement {
    KeyRelation relation = KeyRelation::Apart;
    size_t levelsBelow = 0;
};

Placement Place(std::wstring_view a, int viewA, std::wstring_view b, int viewB) {
    const int ownA = viewA == 32 ? 32 : 64;
    const int ownB = viewB == 32 ? 32 : 64;
    Placement placement;
    for (const Components& formA : NativeForms(a)) {
        for (const Components& formB : NativeForms(b)) {
            if (ownA != ownB && InSplitViews(formA) && InSplitViews(formB)) {
                continue;
            }
            if (formA == formB) {
                return {KeyRelation::Same, 0};
            }
            if (StartsWith(formB, formA)) {
                placement = {KeyRelation::Below, formB.size() - formA.size()};
            } else if (StartsWith(formA, formB) && placement.relation == KeyRelation::Apart) {
                placement.relation = KeyRelation::Above;
            }
        }
    }
    return placement;
}

}  // namespace

KeyRelation Relate(std::wstring_view a, int viewA, std::wstring_view b, int viewB) {
    return Place(a, viewA, b, viewB).relation;
}

std::optional<std::wstring> PathBelow(std::wstring_view path, std::wstring_view top) {
    const Placement placement = Place(top, 0, path, 0);
    if (placement.relation == KeyRelation::Same) {
        return std::wstring();
    }
    if (placement.relation != KeyRelation::Below) {
        return std::nullopt;
    }
    // The last levels of the path, as it spells them.
    std::vector<std::wstring_view> names;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find(L'\\', start), path.size());
        if (end > start) {
            names.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    std::wstring below;
    for (size_t i = names.size() - placement.levelsBelow; i < names.size(); ++i) {
        below += L'\\';
        below += names[i];
    }
    return below;
}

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
    if (const std::optional<tessel::reg::HiveMatch> hive = tessel::reg::HiveAtStart(path)) {
        const std::wstring_view spelled = path.substr(0, hive->length);
        path.remove_prefix(spelled.size());
        if (!path.empty() && path.front() == L':') {
            return {PathProblem::HiveColon, spelled};
        }
        if (!path.empty() && path.front() != L'\\') {
            return {PathProblem::HiveRunOn, spelled};
        }
        if (WithoutTrailingBackslash(path).empty()) {
            return {PathProblem::HiveRoot, spelled};
        }
        return {};
    }
    if (!absolute) {
        return {PathProblem::UnknownHive, path.substr(0, path.find(L'\\'))};
    }
    return {WithoutTrailingBackslash(path).empty() ? PathProblem::NoKey : PathProblem::None, {}};
}

std::wstring LongHivePath(std::wstring_view path) {
    path = WithoutTrailingBackslash(path);
    if (!path.empty() && path.front() == L'\\') {
        path.remove_prefix(1);
    }
    std::string_view longName = "HKEY_LOCAL_MACHINE";
    if (const std::optional<tessel::reg::HiveMatch> hive = tessel::reg::HiveAtStart(path)) {
        longName = hive->hive->longName;
        path.remove_prefix(hive->length);
    }
    std::wstring out(longName.begin(), longName.end());
    // Empty components name no key: the module takes "hklm\\X" for "hklm\X".
    return out + NonEmptyNames(path);
}

std::wstring NonEmptyNames(std::wstring_view names) {
    std::wstring out;
    for (size_t start = 0; start <= names.size();) {
        const size_t end = std::min(names.find(L'\\', start), names.size());
        if (end > start) {
            out += L'\\';
            out += names.substr(start, end - start);
        }
        start = end + 1;
    }
    return out;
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
