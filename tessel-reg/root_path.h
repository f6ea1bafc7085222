// Root path texts as the module reads them: a hive prefix (short or long, any letter case, no
// separator needed after it) or a leading backslash for HKEY_LOCAL_MACHINE, then the path of a
// key below the hive. The program only checks and splits them; the module resolves them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessel_reg {

enum class PathProblem {
    None,
    Empty,     // the empty text
    Relative,  // no hive prefix and no leading backslash
    NoKey,     // a hive alone, with or without one backslash, or a lone backslash
};

PathProblem CheckRootPath(std::string_view path);

// The text less one trailing backslash, as the module records it.
std::string_view WithoutTrailingBackslash(std::string_view path);
std::wstring_view WithoutTrailingBackslash(std::wstring_view path);

// A key's parent path and its own name (the last component), when the parent is itself a key
// below its hive; nullopt for a key directly below a hive.
struct ParentSplit {
    std::string parent;
    std::string leaf;
};
std::optional<ParentSplit> SplitParent(std::string_view path);

}  // namespace tessel_reg
