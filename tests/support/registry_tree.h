// Whole registry trees for tests: built, read back and compared with the test program's own
// wide registry calls, which no interposer sees. A registry failure is a test failure that
// names the key path and the Windows code.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "support/reg_tool.h"
#include "support/value_bytes.h"

namespace win32_reg::test {

// Owns an open registry key and closes it once.
class OwnedKey {
  public:
    OwnedKey() = default;
    explicit OwnedKey(HKEY key) : key_(key) {}
    ~OwnedKey() { reset(); }
    OwnedKey(OwnedKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
    OwnedKey& operator=(OwnedKey&& other) noexcept {
        if (this != &other) {
            reset();
            key_ = std::exchange(other.key_, nullptr);
        }
        return *this;
    }

    HKEY get() const { return key_; }
    // For a call that opens a key into it; a key held before is closed first.
    HKEY* out() {
        reset();
        return &key_;
    }
    explicit operator bool() const { return key_ != nullptr; }
    void reset();

  private:
    HKEY key_ = nullptr;
};

// Opens an existing key below the parent ("" opens the parent again); creates it, with any
// missing keys above it, in CreateKey. A failure is a test failure and leaves the key empty.
OwnedKey OpenKey(HKEY parent, std::string_view path, REGSAM access = KEY_READ);
OwnedKey CreateKey(HKEY parent, std::string_view path, REGSAM access = KEY_ALL_ACCESS);

// The values of one key by name (UTF-8); "" is the key's default value.
using KeyValues = std::map<std::string, StoredValue>;

// A tree as each key's path relative to the tree's top ("" for the top itself, "A\B" for B
// below A) mapped to its values. Every key of the tree has an entry, also one without values,
// and so does every key above it. Paths and names are UTF-8 and compare case-sensitively:
// write them in the case the registry is to keep.
using Tree = std::map<std::string, KeyValues>;

// The path of `name` below `path`.
std::string JoinPath(std::string_view path, std::string_view name);
// The part of a tree at `path` and below, with paths relative to `path` (its top is "").
Tree Subtree(const Tree& tree, std::string_view path);
// The tree without the key at `path` and everything below it.
Tree WithoutSubtree(const Tree& tree, std::string_view path);
// The number of values in the whole tree.
size_t ValueTotal(const Tree& tree);

// Every key and value at and below `top`, with types and bytes as RegQueryValueExW reports
// them. `view` (KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0) joins the access of every key opened.
Tree Snapshot(HKEY top, REGSAM view = 0);

// Writes a tree with `top` as its top key: creates every key of the layout and sets every value
// with exactly its type and bytes (text that lacks its terminating zero stays without one).
// Keys and values that `top` already holds stay.
void BuildTree(HKEY top, const Tree& layout, REGSAM view = 0);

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

// What a copy that reads every value as ANSI bytes and writes them again leaves behind:
// - REG_SZ and REG_EXPAND_SZ: a REG_SZ of the same (ASCII) text with one terminating zero,
//   as RegQueryValueExW reads it back; an empty text of 0 bytes arrives as one zero
//   character (2 bytes).
// - REG_QWORD: a REG_BINARY of the same 8 bytes.
// - REG_DWORD and REG_BINARY: unchanged.
// Such a copy takes no value of any other type; one in the source is a test failure.
Tree ExpectedCopy(const Tree& source);

// Success when both trees hold the same keys and values; otherwise a failure that counts the
// differences and lists the first few: missing and extra keys, missing and extra values, and
// values whose type or bytes differ, each with its key path.
::testing::AssertionResult SameTree(const Tree& expected, const Tree& actual);

// Wine's `reg query "<regPath>" /s <options>` (regPath such as "HKCU\Software\X", options
// such as "/reg:32"). In the output, key lines at or below the queried key start with "<top>"
// instead of its path, so two trees of the same contents give the same text; line ends are
// "\n", with trailing blanks removed. Wine's reg prints REG_QWORD data as "(null)" and, for
// text or a number of 0 bytes, whatever its buffer last held (the value listed before, or
// garbage), so its output vouches for neither.
RegToolResult RegQueryTree(std::string_view regPath, std::string_view options = {});

}  // namespace win32_reg::test
