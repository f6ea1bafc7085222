/*
 * Holds a registry tree in memory as nested keys whose values and sub-keys stand in vectors in the
 * order they were added, and searches them one by one through SameName. Since CreateSubKey and
 * SetValue look for an existing entry before they append, they never add a sibling that differs
 * merely in case. ModelTree walks a path from its top key level by level, and ToTree flattens the
 * keys into a map by path.
 */
#include "model/model_tree.h"

#include <algorithm>

#include "support/wide_names.h"

namespace win32_reg::test::model {

// The lengths are passed along, so the views need no terminating zero. A failed comparison returns
// 0, which is not CSTR_EQUAL, and so counts as different names.
bool SameName(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring JoinWide(const KeyPath& path) {
    std::wstring joined;
    for (const std::wstring& name : path) {
        if (!joined.empty()) {
            joined += L'\\';
        }
        joined += name;
    }
    return joined;
}

// Compares whole names level by level, so A\B2 does not lie within A\B; an empty `outer` contains
// every path.
bool IsWithin(const KeyPath& inner, const KeyPath& outer) {
    if (inner.size() < outer.size()) {
        return false;
    }
    for (size_t i = 0; i < outer.size(); ++i) {
        if (!SameName(inner[i], outer[i])) {
            return false;
        }
    }
    return true;
}

ModelKey* ModelKey::SubKey(std::wstring_view wanted) const {
    for (const auto& key : subKeys) {
        if (SameName(key->name, wanted)) {
            return key.get();
        }
    }
    return nullptr;
}

const StoredValue* ModelKey::Value(std::wstring_view wanted) const {
    for (const auto& [valueName, value] : values) {
        if (SameName(valueName, wanted)) {
            return &value;
        }
    }
    return nullptr;
}

// as_const picks the const overload; without it the call would come back here without end.
StoredValue* ModelKey::Value(std::wstring_view wanted) {
    return const_cast<StoredValue*>(std::as_const(*this).Value(wanted));
}

ModelKey& ModelKey::CreateSubKey(const std::wstring& wanted) {
    if (ModelKey* existing = SubKey(wanted)) {
        return *existing;
    }
    // Each key has its own allocation, so the returned reference stays valid when the vector grows
    // later.
    subKeys.push_back(std::make_unique<ModelKey>());
    subKeys.back()->name = wanted;
    return *subKeys.back();
}

void ModelKey::SetValue(const std::wstring& wanted, StoredValue value) {
    // A value written again keeps the case of its name.
    if (StoredValue* existing = Value(wanted)) {
        *existing = std::move(value);
        return;
    }
    values.emplace_back(wanted, std::move(value));
}

bool ModelKey::RemoveValue(std::wstring_view wanted) {
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const auto& entry) { return SameName(entry.first, wanted); });
    if (it == values.end()) {
        return false;
    }
    values.erase(it);
    return true;
}

bool ModelKey::RemoveSubKey(std::wstring_view wanted) {
    auto it = std::find_if(subKeys.begin(), subKeys.end(),
                           [&](const auto& key) { return SameName(key->name, wanted); });
    if (it == subKeys.end()) {
        return false;
    }
    // Destroys the whole subtree with the key; pointers to keys or values in it dangle from here
    // on.
    subKeys.erase(it);
    return true;
}

void ModelKey::Clear() {
    values.clear();
    subKeys.clear();
}

ModelKey* ModelTree::Find(const KeyPath& path) {
    ModelKey* key = &top_;
    for (const std::wstring& name : path) {
        key = key->SubKey(name);
        if (key == nullptr) {
            return nullptr;
        }
    }
    return key;
}

// Once a level is missing, the remaining names are kept as given: with just Alpha in the tree,
// alpha\beta becomes Alpha\beta.
KeyPath ModelTree::Canonical(const KeyPath& path) {
    KeyPath canonical;
    ModelKey* key = &top_;
    for (const std::wstring& name : path) {
        key = key != nullptr ? key->SubKey(name) : nullptr;
        canonical.push_back(key != nullptr ? key->name : name);
    }
    return canonical;
}

namespace {

void AddKey(const ModelKey& key, const TreeName& path, Tree& tree) {
    // Indexing creates the entry even for a key without values, so an empty key still shows up in
    // a comparison.
    KeyValues& values = tree[path];
    for (const auto& [name, value] : key.values) {
        values.emplace(std::wstring_view(name), value);
    }
    for (const auto& sub : key.subKeys) {
        AddKey(*sub, JoinPath(path, std::wstring_view(sub->name)), tree);
    }
}

}  // namespace

Tree ModelTree::ToTree() const {
    Tree tree;
    AddKey(top_, "", tree);
    return tree;
}

}  // namespace win32_reg::test::model
