// Whole registry trees as values: each key's path mapped to its values, names in UTF-16 as the
// registry keeps them. Built and read back with the program's own wide registry calls, which
// no interposer sees. Needs no GoogleTest: the benchmark builds its trees with it too (the
// tests' checking layer is registry_tree.h).
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/value_bytes.h"

namespace win32_reg::test {

// UTF-16 text as UTF-8 (a lone surrogate shows as U+FFFD), and back.
std::string Utf8(std::u16string_view text);
std::u16string Utf16(std::string_view utf8);

// A key path or value name of a tree: UTF-16, lone surrogates and all. Made from UTF-16 text
// or, for the names that UTF-8 carries, from UTF-8 text and literals.
class TreeName : public std::u16string {
  public:
    TreeName() = default;
    TreeName(std::u16string text) : std::u16string(std::move(text)) {}
    TreeName(std::u16string_view text) : std::u16string(text) {}
    TreeName(const char16_t* text) : std::u16string(text) {}
    TreeName(std::wstring_view wide) : std::u16string(wide.begin(), wide.end()) {}
    TreeName(std::string_view utf8) : std::u16string(Utf16(utf8)) {}
    TreeName(const std::string& utf8) : TreeName(std::string_view(utf8)) {}
    TreeName(const char* utf8) : TreeName(std::string_view(utf8)) {}

    // The name as UTF-8 (a lone surrogate as U+FFFD).
    std::string utf8() const { return Utf8(*this); }
    // The name for the wide API.
    const wchar_t* wide() const { return reinterpret_cast<const wchar_t*>(c_str()); }
};
// As UTF-8, in messages and GoogleTest's printouts.
std::ostream& operator<<(std::ostream& out, const TreeName& name);
void PrintTo(const TreeName& name, std::ostream* out);

// The values of one key by name; "" is the key's default value.
using KeyValues = std::map<TreeName, StoredValue>;

// A tree as each key's path relative to the tree's top ("" for the top itself, "A\B" for B
// below A) mapped to its values. Every key of the tree has an entry, also one without values,
// and so does every key above it. Paths and names compare case-sensitively: write them in the
// case the registry is to keep.
using Tree = std::map<TreeName, KeyValues>;

// The path of `name` below `path`; the same of UTF-8 paths, as the module's and the
// programs' arguments give them.
TreeName JoinPath(const TreeName& path, const TreeName& name);
std::string JoinPath(const std::string& path, const std::string& name);
// The part of a tree at `path` and below, with paths relative to `path` (its top is "").
Tree Subtree(const Tree& tree, const TreeName& path);
// The tree without the key at `path` and everything below it.
Tree WithoutSubtree(const Tree& tree, const TreeName& path);
// The tree moved below `prefix` (a path relative to the same top, which gets an empty entry).
Tree Prefixed(const Tree& tree, const TreeName& prefix);
// The number of values in the whole tree.
size_t ValueTotal(const Tree& tree);

// Keys "L00", "L00\L01", ... `levels` deep below the top, which has no values; each of them
// holds `valuesPerLevel` values "V0", "V1", ... of mixed types whose data tells the level.
Tree ChainTree(int levels, int valuesPerLevel);
// A top with `subKeys` empty sub-keys "K0000", "K0001", ... and `values` values "V0000", ...
// of mixed types.
Tree WideTree(int subKeys, int values);
// Three levels below the top with values of the types REG_SZ, REG_EXPAND_SZ, REG_DWORD,
// REG_QWORD and REG_BINARY at every level, among them an empty REG_SZ of 0 bytes, a REG_BINARY
// of 300 bytes and a key without values or sub-keys; the second level has a sub-key whose name
// is 60 characters long. No key has a default value.
Tree SampleTree();

// How a key path and a value name appear in messages: "<top>\A\B", "(default)", "\"name\"".
std::string ShownPath(const TreeName& path);
std::string ShownName(const TreeName& name);

// Told of each registry call that failed, in a line that names the call, the key path and the
// Windows code.
using TreeFailure = std::function<void(const std::string& message)>;

// The names of a key's sub-keys and of its values, in the registry's enumeration order, and
// one value with its type and bytes as RegQueryValueExW reports them (nullopt when a call
// failed); each failed call is told.
std::vector<TreeName> EnumeratedSubKeys(HKEY key, const TreeFailure& failed);
std::vector<TreeName> EnumeratedValues(HKEY key, const TreeFailure& failed);
std::optional<StoredValue> ReadValue(HKEY key, const TreeName& name, const TreeFailure& failed);

// Writes a tree with `top` as its top key: creates every key of the layout and sets every value
// with exactly its type and bytes (text that lacks its terminating zero stays without one).
// Keys and values that `top` already holds stay. `view` (KEY_WOW64_32KEY, KEY_WOW64_64KEY or
// 0) joins the access of every key opened. False when a call failed.
bool WriteTree(HKEY top, const Tree& layout, REGSAM view, const TreeFailure& failed);

// Every key and value at and below `top` into `tree`, with types and bytes as
// RegQueryValueExW reports them. False when a call failed.
bool ReadTree(HKEY top, REGSAM view, Tree& tree, const TreeFailure& failed);

}  // namespace win32_reg::test
