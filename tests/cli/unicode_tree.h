// Registry trees whose keys and values are named in any language: built, read back and
// compared with the test program's own wide registry calls; what tessel-reg, reg query /s and
// reg export show of such a tree.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/value_bytes.h"

namespace win32_reg::test {

// Values of one key by UTF-16 name, and a tree as each key's UTF-16 path relative to its top
// ("" for the top) mapped to its values. Every key of the tree has an entry.
using UnicodeValues = std::map<std::u16string, StoredValue>;
using UnicodeTree = std::map<std::u16string, UnicodeValues>;

// UTF-16 text as UTF-8 for messages and expected output; a lone surrogate shows as U+FFFD.
std::string Utf8(std::u16string_view text);
std::u16string Utf16(std::string_view utf8);

// Creates every key of the layout below `top` and sets every value with its type and bytes,
// with the wide API.
void BuildUnicodeTree(HKEY top, const UnicodeTree& layout);
// Every key and value at and below `top`, as the wide API reads them; an empty tree when
// `path` below `parent` does not exist.
UnicodeTree SnapshotUnicode(HKEY parent, std::u16string_view path);
// The part of a tree at `path` and below, with paths relative to `path` (its top is "").
UnicodeTree Subtree(const UnicodeTree& tree, std::u16string_view path);
// The tree without the key at `path` and everything below it.
UnicodeTree WithoutSubtree(const UnicodeTree& tree, std::u16string_view path);
// The tree moved below `prefix` (a path relative to the same top, which gets an empty entry).
UnicodeTree Prefixed(const UnicodeTree& tree, std::u16string_view prefix);
// What a copy through the values' raw forms leaves: REG_SZ and REG_EXPAND_SZ as REG_SZ with
// one terminating zero, REG_QWORD as an 8-byte REG_BINARY, the rest unchanged.
UnicodeTree ExpectedCopy(const UnicodeTree& source);
::testing::AssertionResult SameUnicodeTree(const UnicodeTree& expected, const UnicodeTree& actual);

// What `tessel-reg query --recursive` prints below the first line for the key as the wide API
// reads it, in enumeration order, four spaces a level from `depth` on; the values and keys
// listed are added to the counts.
std::string ExpectedListing(HKEY key, int depth, size_t& values, size_t& keys);
// The same as query --recursive --full-paths prints it for the key at path (UTF-8): each value
// line its key's path, name, type and data, a tab apart, each sub-key its path and a backslash.
std::string ExpectedFullPathListing(HKEY key, const std::string& path, size_t& values,
                                    size_t& keys);

// One entry of a listing: a key's path relative to the listed key, and for a value its name
// and, for text, its data ("" otherwise).
struct ListedEntry {
    std::string path;
    bool isValue = false;
    std::string name;
    std::string text;
    auto operator<=>(const ListedEntry&) const = default;
};
// The entries of tessel-reg's text listing (UTF-8) and of reg query /s output (in the OEM code
// page, whose first key line is `regTop`), sorted. The listing's are converted to the OEM code
// page as reg converts what it prints, so that both compare.
std::vector<ListedEntry> TesselListingInOem(std::string_view out);
std::vector<ListedEntry> RegQueryListing(std::string_view out, std::string_view regTop);

// A reg export text cut into its keys (paths relative to `top`, the key the export began
// with, as UTF-8) and the value lines of each (continuation lines joined, as UTF-8).
using ExportedKeys = std::map<std::string, std::set<std::string>>;
ExportedKeys ExportedTree(std::u16string_view text, std::u16string_view top);
// The same from a tree: REG_SZ as "name"="text", REG_DWORD as dword:, the rest as hex(type):
// bytes, as reg export writes them.
ExportedKeys ExpectedExport(const UnicodeTree& tree);

}  // namespace win32_reg::test
