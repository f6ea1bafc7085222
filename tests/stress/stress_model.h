// The exact account one thread keeps of the keys and values in the areas only it writes:
// paths below the run's top key (UTF-8, as registry_tree.h has them) with their values as the
// wide registry functions read them back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/registry_tree.h"

namespace win32_reg::test::stress {

class Model {
  public:
    bool HasKey(const std::string& path) const { return tree_.contains(path); }
    // Adds the key and every key above it.
    void AddKey(const std::string& path);
    // The key and everything below it go.
    void RemoveTree(const std::string& path);
    // Everything below the key and its values go; the key stays.
    void Clean(const std::string& path);

    // The names of the key's direct sub-keys, and every key at or below it, in the tree's order.
    std::vector<std::string> Children(const std::string& path) const;
    std::vector<std::string> KeysBelow(const std::string& path) const;
    // The key's values; none for a key the model does not hold.
    const KeyValues& Values(const std::string& path) const;
    void SetValue(const std::string& path, const std::string& name, StoredValue value);
    // False when there was no such value.
    bool RemoveValue(const std::string& path, const std::string& name);

    // What CopyKey leaves of the tree at `from` in the key at `to`: every value read raw and
    // written again (ExpectedCopy), merged over what `to` holds.
    void Copy(const std::string& from, const std::string& to);

    // The tree at `path`, with paths relative to it.
    Tree Part(const std::string& path) const { return Subtree(tree_, path); }

  private:
    Tree tree_;
};

// The parent path and the last component of a path ("" and the path for a top-level one).
std::string ParentOf(std::string_view path);
std::string LastOf(std::string_view path);
// `relative` below `base`; `base` itself for "".
std::string PathBelow(std::string_view base, std::string_view relative);
// The path relative to `base`, which is `path` itself or a key above it.
std::string RelativeTo(std::string_view path, std::string_view base);
// `path` is `base` or a key below it.
bool IsAtOrBelow(std::string_view path, std::string_view base);

}  // namespace win32_reg::test::stress
