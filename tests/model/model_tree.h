// The model of a registry tree that the random test keeps beside the real one: keys and values
// named in UTF-16, found without regard to case as the registry finds them, and the order in
// which the registry enumerates them left to the registry.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/registry_tree.h"
#include "support/value_bytes.h"

namespace win32_reg::test::model {

// A key's path below the model's top, one name a level; empty for the top.
using KeyPath = std::vector<std::wstring>;

// The registry's comparison of names: ordinal, without regard to case.
bool SameName(std::wstring_view a, std::wstring_view b);

// "A\B\C", as the wide registry functions take a path.
std::wstring JoinWide(const KeyPath& path);

// `inner` is `outer` or lies below it.
bool IsWithin(const KeyPath& inner, const KeyPath& outer);

struct ModelKey {
    std::wstring name;  // as created
    std::vector<std::pair<std::wstring, StoredValue>> values;
    std::vector<std::unique_ptr<ModelKey>> subKeys;

    ModelKey* SubKey(std::wstring_view name) const;
    const StoredValue* Value(std::wstring_view name) const;
    StoredValue* Value(std::wstring_view name);
    // Creates the sub-key when it is missing; returns it.
    ModelKey& CreateSubKey(const std::wstring& name);
    void SetValue(const std::wstring& name, StoredValue value);
    bool RemoveValue(std::wstring_view name);
    bool RemoveSubKey(std::wstring_view name);
    void Clear();
};

class ModelTree {
  public:
    ModelKey& top() { return top_; }
    // The key at `path`, found as the registry finds it; null when there is none.
    ModelKey* Find(const KeyPath& path);
    // The path of an existing key with each name in the case the registry keeps.
    KeyPath Canonical(const KeyPath& path);
    // The whole tree in the form Snapshot reads the registry into.
    Tree ToTree() const;

  private:
    ModelKey top_;
};

}  // namespace win32_reg::test::model
