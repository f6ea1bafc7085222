// Root path texts as the module reads them: an optional leading backslash, a hive name (short
// or long, any letter case) or, after the backslash alone, HKEY_LOCAL_MACHINE, then the path
// of a key below the hive. The module also takes a hive name that runs on into the key's name
// ("hkcuX" for "hkcu\X"); the program refuses that, so that a typo names no other key. The
// program checks and splits paths in their UTF-16 form, which is safe whatever the ANSI code
// page; the module resolves them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessel_reg {

enum class PathProblem {
    None,
    Empty,      // the empty text
    Relative,   // no hive name and no leading backslash
    HiveRunOn,  // a hive name followed by something other than a backslash
    NoKey,      // a hive alone, with or without one backslash, or a lone backslash
};

struct PathCheck {
    PathProblem problem = PathProblem::None;
    std::wstring_view hive;  // HiveRunOn: the hive name as the text spells it
};

PathCheck CheckRootPath(std::wstring_view path);

// The text less one trailing backslash, as the module records it.
std::wstring_view WithoutTrailingBackslash(std::wstring_view path);

// A key's parent path and its own name (the last component), when the parent is itself a key
// below its hive; nullopt for a key directly below a hive.
struct ParentSplit {
    std::wstring parent;
    std::wstring leaf;
};
std::optional<ParentSplit> SplitParent(std::wstring_view path);

}  // namespace tessel_reg
