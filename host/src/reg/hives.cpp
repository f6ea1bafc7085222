#include "tessel/reg/hives.h"

#include <array>

namespace tessel::reg {
namespace {

const std::array<Hive, 7> HIVES = {{
    {"hklm", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"hkcu", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"hkcr", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"hku", "HKEY_USERS", HKEY_USERS},
    {"hkpd", "HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
    {"hkcc", "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {"hkdd", "HKEY_DYN_DATA", HKEY_DYN_DATA},
}};

template <class Char>
bool StartsWithIgnoringAsciiCase(std::basic_string_view<Char> text, std::string_view name) {
    if (text.size() < name.size()) {
        return false;
    }
    const auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (size_t i = 0; i < name.size(); ++i) {
        if (lower(static_cast<unsigned>(text[i])) != lower(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

template <class Char>
std::optional<HiveMatch> MatchAtStart(std::basic_string_view<Char> text) {
    for (const Hive& hive : HIVES) {
        for (std::string_view name : {hive.shortName, hive.longName}) {
            if (StartsWithIgnoringAsciiCase(text, name)) {
                return HiveMatch{&hive, name.size()};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::span<const Hive> Hives() {
    return HIVES;
}

std::optional<HiveMatch> HiveAtStart(std::string_view text) {
    return MatchAtStart(text);
}

std::optional<HiveMatch> HiveAtStart(std::wstring_view text) {
    return MatchAtStart(text);
}

HKEY HiveAlone(std::string_view rootPath) {
    if (rootPath.starts_with('\\')) {
        rootPath.remove_prefix(1);
    }
    const std::optional<HiveMatch> match = HiveAtStart(rootPath);
    if (!match) {
        return nullptr;
    }
    rootPath.remove_prefix(match->length);
    return rootPath.empty() || rootPath == "\\" ? match->hive->key : nullptr;
}

}  // namespace tessel::reg
