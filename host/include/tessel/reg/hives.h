// The hives a root path begins with, as the module matches their names: short ("hkcu") or long
// ("HKEY_CURRENT_USER"), in any letter case. No name is the start of another.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace tessel::reg {

struct Hive {
    std::string_view shortName;  // "hkcu"
    std::string_view longName;   // "HKEY_CURRENT_USER"
    HKEY key;                    // HKEY_CURRENT_USER
};

// The seven hives the module knows.
std::span<const Hive> Hives();

// The hive whose name a text begins with, and how many characters that name takes there. The
// module takes anything after it (the program that checks a path decides whether a backslash
// must follow). The wide form is for paths checked in UTF-16, safe in any ANSI code page.
struct HiveMatch {
    const Hive* hive;
    size_t length;
};
std::optional<HiveMatch> HiveAtStart(std::string_view text);
std::optional<HiveMatch> HiveAtStart(std::wstring_view text);

// The predefined key of a root path that names a hive alone: the name, after at most one
// backslash and before at most one ("hkcu", "\\HKLM\\"). Null for any other path, which
// names a key below a hive or nothing the module binds.
HKEY HiveAlone(std::string_view rootPath);

}  // namespace tessel::reg
