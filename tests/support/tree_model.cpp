#include "support/tree_model.h"

#include <cstdio>
#include <iterator>
#include <optional>
#include <vector>

#include "support/program_run.h"

namespace win32_reg::test {

std::string Utf8(std::u16string_view text) {
    return Utf8FromWide({reinterpret_cast<const wchar_t*>(text.data()), text.size()});
}

std::u16string Utf16(std::string_view utf8) {
    const std::wstring wide = WideFromUtf8(utf8);
    return std::u16string(wide.begin(), wide.end());
}

std::ostream& operator<<(std::ostream& out, const TreeName& name) {
    return out << Utf8(name);
}

void PrintTo(const TreeName& name, std::ostream* out) {
    *out << '"' << Utf8(name) << '"';
}

std::string ShownPath(const TreeName& path) {
    return path.empty() ? "<top>" : "<top>\\" + Utf8(path);
}

std::string ShownName(const TreeName& name) {
    return name.empty() ? "(default)" : "\"" + Utf8(name) + "\"";
}

TreeName JoinPath(const TreeName& path, const TreeName& name) {
    return path.empty() ? name : TreeName(path + u"\\" + name);
}

std::string JoinPath(const std::string& path, const std::string& name) {
    return path.empty() ? name : path + "\\" + name;
}

namespace {

// The part of a path below `top`, or nullopt when the path is not at or below it.
std::optional<TreeName> Below(const TreeName& path, const TreeName& top) {
    if (top.empty()) {
        return path;
    }
    if (path == top) {
        return TreeName();
    }
    if (path.starts_with(top) && path.size() > top.size() && path[top.size()] == u'\\') {
        return TreeName(path.substr(top.size() + 1));
    }
    return std::nullopt;
}

}  // namespace

Tree Subtree(const Tree& tree, const TreeName& path) {
    Tree part;
    for (const auto& [key, values] : tree) {
        if (std::optional<TreeName> below = Below(key, path)) {
            part.emplace(std::move(*below), values);
        }
    }
    return part;
}

Tree WithoutSubtree(const Tree& tree, const TreeName& path) {
    Tree rest;
    for (const auto& [key, values] : tree) {
        if (!Below(key, path)) {
            rest.emplace(key, values);
        }
    }
    return rest;
}

Tree Prefixed(const Tree& tree, const TreeName& prefix) {
    Tree moved{{"", {}}};
    for (const auto& [path, values] : tree) {
        moved[path.empty() ? prefix : JoinPath(prefix, path)] = values;
    }
    return moved;
}

size_t ValueTotal(const Tree& tree) {
    size_t total = 0;
    for (const auto& [path, values] : tree) {
        total += values.size();
    }
    return total;
}

namespace {

uint64_t Fnv(std::string_view text) {
    uint64_t hash = 14695981039346656037ull;
    for (char c : text) {
        hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    }
    return hash;
}

// A value of a copyable type whose data is made from `tag`.
StoredValue TypedValue(DWORD type, std::string_view tag) {
    const std::string text(tag);
    switch (type) {
        case REG_SZ:
            return WideValue(Wide(text + " text"));
        case REG_EXPAND_SZ:
            return {REG_EXPAND_SZ, WideBytes(Wide("%SystemRoot%\\" + text))};
        case REG_DWORD:
            return DwordValue(static_cast<uint32_t>(Fnv(tag)));
        case REG_QWORD:
            return QwordValue(Fnv(tag));
        default:
            return BinaryValue(AnsiBytes(text, false));
    }
}

constexpr DWORD MIXED_TYPES[] = {REG_SZ, REG_DWORD, REG_BINARY, REG_EXPAND_SZ, REG_QWORD};

std::string Numbered(const char* prefix, int number, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%0*d", prefix, digits, number);
    return text;
}

// One value of each copyable type, named after its type.
KeyValues AllTypes(std::string_view tag) {
    const std::string text(tag);
    return {{"Text", TypedValue(REG_SZ, text)},
            {"Expand", TypedValue(REG_EXPAND_SZ, text)},
            {"Dword", TypedValue(REG_DWORD, text)},
            {"Qword", TypedValue(REG_QWORD, text)},
            {"Binary", TypedValue(REG_BINARY, text)}};
}

}  // namespace

Tree ChainTree(int levels, int valuesPerLevel) {
    Tree tree{{"", {}}};
    TreeName path;
    for (int level = 0; level < levels; ++level) {
        path = JoinPath(path, Numbered("L", level, 2));
        KeyValues& values = tree[path];
        for (int i = 0; i < valuesPerLevel; ++i) {
            const std::string name = Numbered("V", i, 1);
            values.emplace(name, TypedValue(MIXED_TYPES[i % std::size(MIXED_TYPES)],
                                            Numbered("L", level, 2) + "." + name));
        }
    }
    return tree;
}

Tree WideTree(int subKeys, int values) {
    Tree tree{{"", {}}};
    KeyValues& top = tree[""];
    for (int i = 0; i < values; ++i) {
        const std::string name = Numbered("V", i, 4);
        top.emplace(name, TypedValue(MIXED_TYPES[i % std::size(MIXED_TYPES)], name));
    }
    for (int i = 0; i < subKeys; ++i) {
        tree.emplace(Numbered("K", i, 4), KeyValues{});
    }
    return tree;
}

Tree SampleTree() {
    const std::string longName = "Long" + Letters(56);
    Tree tree{{"", AllTypes("top")},
              {"Alpha", AllTypes("alpha")},
              {"Alpha\\Gamma", AllTypes("gamma")},
              {"Alpha\\Gamma\\Delta", AllTypes("delta")},
              {"Alpha\\" + longName, AllTypes("long")},
              {"Beta", {}}};
    tree[""].emplace("Empty", StoredValue{REG_SZ, {}});
    tree["Alpha\\Gamma"].emplace("Large", BinaryValue(Pattern(300)));
    tree["Alpha\\Gamma\\Delta"].emplace("Empty", StoredValue{REG_SZ, {}});
    return tree;
}

namespace {

// One registry call's failure, told and counted.
class Failures {
  public:
    explicit Failures(const TreeFailure& told) : told_(told) {}
    // True when the call succeeded.
    bool Check(LONG result, const std::string& what) {
        if (result == ERROR_SUCCESS) {
            return true;
        }
        Fail(what + ": error " + std::to_string(result));
        return false;
    }
    void Fail(const std::string& message) {
        ok_ = false;
        if (told_) {
            told_(message);
        }
    }
    bool ok() const { return ok_; }

  private:
    const TreeFailure& told_;
    bool ok_ = true;
};

void WriteValue(HKEY key, const TreeName& path, const TreeName& name, const StoredValue& value,
                Failures& failures) {
    // Two non-zero bytes after the data: the registry counts a terminating zero that follows
    // text data of a size without one, so the size given would not be what is stored.
    Bytes data = value.bytes;
    data.insert(data.end(), {'x', 'x'});
    failures.Check(RegSetValueExW(key, name.wide(), 0, value.type, data.data(),
                                  static_cast<DWORD>(value.bytes.size())),
                   "RegSetValueExW of " + ShownName(name) + " below " + ShownPath(path));
}

// Names of a key's sub-keys or values, in enumeration order.
std::vector<TreeName> EnumeratedNames(HKEY key, const TreeName& path, bool values,
                                      Failures& failures) {
    std::vector<TreeName> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD length = std::size(name);
        const LONG result =
            values ? RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr)
                   : RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS ||
            !failures.Check(result, std::string(values ? "RegEnumValueW(" : "RegEnumKeyExW(") +
                                        std::to_string(index) + ") of " + ShownPath(path))) {
            break;
        }
        names.emplace_back(std::u16string(reinterpret_cast<const char16_t*>(name), length));
    }
    return names;
}

// The value of that name as RegQueryValueExW reads it; nullopt when a call failed.
std::optional<StoredValue> ReadOne(HKEY key, const TreeName& name, const std::string& where,
                                   Failures& failures) {
    const std::string what = "RegQueryValueExW of " + ShownName(name) + where;
    DWORD type = 0;
    DWORD size = 0;
    if (!failures.Check(RegQueryValueExW(key, name.wide(), nullptr, &type, nullptr, &size), what)) {
        return std::nullopt;
    }
    StoredValue value;
    value.bytes.assign(size + 8, 0xA5);
    DWORD filled = size + 8;
    if (!failures.Check(
            RegQueryValueExW(key, name.wide(), nullptr, &type, value.bytes.data(), &filled),
            what)) {
        return std::nullopt;
    }
    if (filled != size) {
        failures.Fail(what + ": " + std::to_string(filled) + " bytes read, " +
                      std::to_string(size) + " sized");
    }
    value.type = type;
    value.bytes.resize(filled);
    return value;
}

void ReadKey(HKEY key, const TreeName& path, REGSAM view, Tree& tree, Failures& failures) {
    const std::string where = " of " + ShownPath(path);
    KeyValues& values = tree[path];
    const std::vector<TreeName> names = EnumeratedNames(key, path, true, failures);
    DWORD count = 0;
    if (failures.Check(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        &count, nullptr, nullptr, nullptr, nullptr),
                       "RegQueryInfoKeyW" + where) &&
        count != names.size()) {
        failures.Fail(std::to_string(names.size()) + " values enumerated" + where + ", " +
                      std::to_string(count) + " counted");
    }
    for (const TreeName& name : names) {
        if (std::optional<StoredValue> value = ReadOne(key, name, where, failures)) {
            values.emplace(name, std::move(*value));
        }
    }
    for (const TreeName& name : EnumeratedNames(key, path, false, failures)) {
        const TreeName below = JoinPath(path, name);
        HKEY sub = nullptr;
        if (failures.Check(RegOpenKeyExW(key, name.wide(), 0, KEY_READ | view, &sub),
                           "RegOpenKeyExW of " + ShownPath(below))) {
            ReadKey(sub, below, view, tree, failures);
            failures.Check(RegCloseKey(sub), "RegCloseKey of " + ShownPath(below));
        }
    }
}

}  // namespace

std::vector<TreeName> EnumeratedSubKeys(HKEY key, const TreeFailure& failed) {
    Failures failures(failed);
    return EnumeratedNames(key, "", false, failures);
}

std::vector<TreeName> EnumeratedValues(HKEY key, const TreeFailure& failed) {
    Failures failures(failed);
    return EnumeratedNames(key, "", true, failures);
}

std::optional<StoredValue> ReadValue(HKEY key, const TreeName& name, const TreeFailure& failed) {
    Failures failures(failed);
    return ReadOne(key, name, "", failures);
}

bool WriteTree(HKEY top, const Tree& layout, REGSAM view, const TreeFailure& failed) {
    Failures failures(failed);
    for (const auto& [path, values] : layout) {
        HKEY created = nullptr;
        if (!path.empty() &&
            !failures.Check(RegCreateKeyExW(top, path.wide(), 0, nullptr, 0, KEY_WRITE | view,
                                            nullptr, &created, nullptr),
                            "RegCreateKeyExW of " + ShownPath(path))) {
            continue;
        }
        for (const auto& [name, value] : values) {
            WriteValue(path.empty() ? top : created, path, name, value, failures);
        }
        if (created != nullptr) {
            failures.Check(RegCloseKey(created), "RegCloseKey of " + ShownPath(path));
        }
    }
    return failures.ok();
}

bool ReadTree(HKEY top, REGSAM view, Tree& tree, const TreeFailure& failed) {
    Failures failures(failed);
    ReadKey(top, "", view, tree, failures);
    return failures.ok();
}

}  // namespace win32_reg::test
