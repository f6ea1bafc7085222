// Root path texts as the module reads them: an optional leading backslash, a hive name (short
// or long, any letter case) or, after the backslash alone, HKEY_LOCAL_MACHINE, then the path
// of a key below the hive. The module also takes a hive name that runs on into the key's name
// ("hkcuX" for "hkcu\X", "HKCU:\X" for a key named ":"), and any other first component as a
// path relative to nothing; the program refuses these, and every forward slash (reg's users
// type "hkcu/Software" by mistake), so that a typo names no other key. The program checks and
// splits paths in their UTF-16 form, which is safe whatever the ANSI code page; the module
// resolves them.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace tessel_reg {

enum class PathProblem {
    None,
    Empty,        // the empty text
    Slash,        // a forward slash anywhere
    UnknownHive,  // no leading backslash and a first component that is no hive name
    HiveColon,    // a hive name followed by a colon ("HKCU:\Software")
    HiveRunOn,    // a hive name followed by something else than a backslash
    HiveRoot,     // a hive alone, with or without one backslash: a key, but no key below it
    NoKey,        // a lone backslash
};

struct PathCheck {
    PathProblem problem = PathProblem::None;
    // UnknownHive: the first component; HiveColon, HiveRunOn and HiveRoot: the hive name, as
    // the text spells them.
    std::wstring_view hive;
};

PathCheck CheckRootPath(std::wstring_view path);

// The path with its hive's long name and without a trailing backslash, as .reg files name keys:
// "hkcu\X\" is "HKEY_CURRENT_USER\X", "\X" is "HKEY_LOCAL_MACHINE\X", and empty components
// are dropped. path: one that CheckRootPath takes, or a hive alone.
std::wstring LongHivePath(std::wstring_view path);

// The names of a path, each after a backslash, without the empty ones: "A\\B\" gives "\A\B".
std::wstring NonEmptyNames(std::wstring_view names);

// The text less one trailing backslash, as the module records it.
std::wstring_view WithoutTrailingBackslash(std::wstring_view path);

// A key's parent path and its own name (the last component), when the parent is itself a key
// below its hive; nullopt for a key directly below a hive.
struct ParentSplit {
    std::wstring parent;
    std::wstring leaf;
};
std::optional<ParentSplit> SplitParent(std::wstring_view path);

// Where key B lies against key A, as far as their paths tell: the same key, below A, above A,
// or apart. Names are compared in any letter case and empty components are dropped; the
// current user's hive is also HKEY_USERS\<the process's SID>, and HKEY_CLASSES_ROOT\X is
// HKEY_LOCAL_MACHINE\Software\Classes\X or the user's Software\Classes\X, whichever the
// registry finds. Below HKEY_LOCAL_MACHINE\Software the two views (32 or 64; 0 for the
// process's own, the 64-bit one) are apart. A link that leads from one to the other is not
// seen.
enum class KeyRelation { Apart, Same, Below, Above };
KeyRelation Relate(std::wstring_view a, int viewA, std::wstring_view b, int viewB);

// What of `path` lies below `top`, compared as Relate compares them: "" for top itself, the
// levels below it as `path` spells them ("\B\C") for a key below it, nullopt otherwise.
std::optional<std::wstring> PathBelow(std::wstring_view path, std::wstring_view top);

}  // namespace tessel_reg
