// What tessel-reg, reg query /s and reg export show of a registry tree whose keys and values
// are named in any language.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/tree_model.h"

namespace win32_reg::test {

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
ExportedKeys ExpectedExport(const Tree& tree);

}  // namespace win32_reg::test
