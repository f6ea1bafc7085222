/*
 * Keeps a sorted map from path to values and answers questions about it by path arithmetic alone,
 * with no registry call. Keys enter through AddKey, which also holds their parents, so a key in
 * the tree has its whole chain up to "". Clean, Children and KeysBelow share one walk: start at
 * the lower bound of the path plus a backslash and stop at the first key without that prefix. That
 * walk needs the map's order to keep a key's descendants together.
 */
#include "stress/stress_model.h"

namespace win32_reg::test::stress {

namespace {

// The first path of the keys strictly below `path`, and whether `key` is one of them.
std::string BelowPrefix(const std::string& path) {
    return path.empty() ? std::string() : path + '\\';
}

// The comparison is byte for byte, so a path must be spelled in the case the tree holds.
bool StrictlyBelow(const std::string& key, const std::string& prefix) {
    return key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string ParentOf(std::string_view path) {
    const size_t slash = path.rfind('\\');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string LastOf(std::string_view path) {
    const size_t slash = path.rfind('\\');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string PathBelow(std::string_view base, std::string_view relative) {
    return relative.empty() ? std::string(base)
                            : JoinPath(std::string(base), std::string(relative));
}

bool IsAtOrBelow(std::string_view path, std::string_view base) {
    if (base.empty() || path == base) {
        return true;
    }
    // The separator test keeps siblings apart: "t3\work2" starts with "t3\work" but is not below
    // it.
    return path.size() > base.size() && path.substr(0, base.size()) == base &&
           path[base.size()] == '\\';
}

std::string RelativeTo(std::string_view path, std::string_view base) {
    if (path == base) {
        return {};
    }
    // The extra 1 skips the backslash: "t3\work\a" relative to "t3\work" is substr(8), "a". A base
    // that is not at or above the path gives a wrong piece or throws.
    return std::string(base.empty() ? path : path.substr(base.size() + 1));
}

void Model::AddKey(const std::string& path) {
    for (std::string key = path;; key = ParentOf(key)) {
        // A key already held has its parents too, so the climb can stop there; otherwise it ends
        // after adding "".
        if (!tree_.emplace(key, KeyValues{}).second || key.empty()) {
            return;
        }
    }
}

void Model::RemoveTree(const std::string& path) {
    // Descendants must go with the key: an orphan left behind would stop a later AddKey before it
    // restored the parent.
    Clean(path);
    tree_.erase(path);
}

void Model::Clean(const std::string& path) {
    const std::string prefix = BelowPrefix(path);
    for (auto it = tree_.lower_bound(prefix);
         it != tree_.end() && StrictlyBelow(it->first.utf8(), prefix);) {
        // erase returns the next key, so the loop head has no increment.
        it = tree_.erase(it);
    }
    if (auto key = tree_.find(path); key != tree_.end()) {
        key->second.clear();
    }
}

std::vector<std::string> Model::Children(const std::string& path) const {
    std::vector<std::string> names;
    const std::string prefix = BelowPrefix(path);
    for (auto it = tree_.lower_bound(prefix);
         it != tree_.end() && StrictlyBelow(it->first.utf8(), prefix); ++it) {
        const std::string rest = it->first.utf8().substr(prefix.size());
        // A backslash in the rest marks a deeper key: "a\b" is skipped, while "a" is a direct
        // child.
        if (rest.find('\\') == std::string::npos) {
            names.push_back(rest);
        }
    }
    return names;
}

std::vector<std::string> Model::KeysBelow(const std::string& path) const {
    std::vector<std::string> keys;
    if (!HasKey(path)) {
        return keys;
    }
    keys.push_back(path);
    const std::string prefix = BelowPrefix(path);
    for (auto it = tree_.lower_bound(prefix);
         it != tree_.end() && StrictlyBelow(it->first.utf8(), prefix); ++it) {
        keys.push_back(it->first.utf8());
    }
    return keys;
}

const KeyValues& Model::Values(const std::string& path) const {
    // Gives the returned reference something to refer to when the key is absent. Otherwise it
    // points into the tree, so don't keep it across a removal of the key.
    static const KeyValues none;
    const auto key = tree_.find(path);
    return key != tree_.end() ? key->second : none;
}

void Model::SetValue(const std::string& path, const std::string& name, StoredValue value) {
    // Indexing alone would create the key without its parents.
    AddKey(path);
    tree_[path][name] = std::move(value);
}

bool Model::RemoveValue(const std::string& path, const std::string& name) {
    auto key = tree_.find(path);
    return key != tree_.end() && key->second.erase(name) != 0;
}

void Model::Copy(const std::string& from, const std::string& to) {
    // Taken in full before the first write, so keys added below `to` are not copied again when the
    // two trees overlap.
    const Tree copied = ExpectedCopy(Part(from));
    AddKey(to);
    for (const auto& [relative, values] : copied) {
        const std::string path = PathBelow(to, relative.utf8());
        AddKey(path);
        for (const auto& [name, value] : values) {
            // Replaces a value of the same name and leaves the destination's other values alone.
            tree_[path][name] = value;
        }
    }
}

}  // namespace win32_reg::test::stress
