/*
 * Models registry keys as a Tree, a map from key paths relative to a top key to the values stored
 * there, with "" for the top itself. Trees are generated with predictable contents, written by
 * BuildTree, read back by Snapshot and compared by SameTree, which lists the differences.
 * ExpectedCopy turns a source tree into the one a copy should show, since some types change on the
 * way. RegQueryTree gets a similar view from the reg tool, with the top key's path replaced so
 * that outputs of different keys can be compared.
 */
#include "support/registry_tree.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_key.h"

namespace win32_reg::test {

namespace {

// How a key path and a value name appear in messages.
std::string Shown(std::string_view path) {
    return path.empty() ? "<top>" : "<top>\\" + std::string(path);
}

std::string ShownName(std::string_view name) {
    return name.empty() ? "(default)" : "\"" + std::string(name) + "\"";
}

// Names and paths of trees are UTF-8.
std::wstring WideText(std::string_view utf8) {
    return WideFromUtf8(utf8);
}

std::vector<std::string> SubKeyNames(HKEY key, std::string_view path) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // In and out: the capacity goes in and the name's length comes back, so it has to be set
        // again for each key. Key names have at most 255 characters, which leaves room for the
        // zero.
        DWORD length = std::size(name);
        LONG result = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (result != ERROR_SUCCESS) {
            // The names found so far are still returned, so the snapshot goes on with a failure
            // recorded.
            ADD_FAILURE() << "RegEnumKeyExW(" << index << ") of " << Shown(path) << ": error "
                          << result;
            break;
        }
        names.push_back(Utf8FromWide({name, length}));
    }
    return names;
}

void SnapshotKey(HKEY key, const std::string& path, REGSAM view, Tree& tree) {
    SCOPED_TRACE("reading " + Shown(path));
    // Creates the entry even when the key has no values, so that empty keys appear in the tree and
    // get compared.
    KeyValues& values = tree[path];
    const std::vector<std::string> names = ValueNames(key);
    // Checks the enumeration against the count the registry reports, so that a value left out of
    // the listing does not go unnoticed.
    EXPECT_EQ(names.size(), ValueCount(key)) << "values enumerated";
    for (const std::string& name : names) {
        if (std::optional<StoredValue> value = ReadStored(key, name)) {
            values.emplace(name, std::move(*value));
        } else {
            ADD_FAILURE() << "value " << ShownName(name) << " listed but not found";
        }
    }
    for (const std::string& name : SubKeyNames(key, path)) {
        // OpenKey has already recorded a failure when it returns an empty key; that branch is then
        // left out. The handle stays open while its subkeys are read and closes on leaving the
        // block.
        if (OwnedKey sub = OpenKey(key, name, KEY_READ | view)) {
            SnapshotKey(sub.get(), JoinPath(path, name), view, tree);
        }
    }
}

void WriteValue(HKEY key, std::string_view path, const std::string& name,
                const StoredValue& value) {
    // Two non-zero bytes after the data: the registry counts a terminating zero that follows
    // text data of a size without one, so the size given would not be what is stored.
    Bytes data = value.bytes;
    data.insert(data.end(), {'x', 'x'});
    // The size given is that of the original data, without the two extra bytes: 6 bytes of data
    // lie in a buffer of 8 and are stored as 6.
    LONG result = RegSetValueExW(key, WideText(name).c_str(), 0, value.type, data.data(),
                                 static_cast<DWORD>(value.bytes.size()));
    EXPECT_EQ(result, ERROR_SUCCESS)
        << "RegSetValueExW of " << ShownName(name) << " below " << Shown(path);
}

uint64_t Fnv(std::string_view text) {
    // FNV-1a with 64 bits: each byte is xored in, then the hash is multiplied, wrapping on
    // overflow. The same text gives the same number in every run, so generated values can be
    // predicted. The cast keeps a negative char from being sign-extended into the upper bits.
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
            // Keeps the low 32 bits of the hash.
            return DwordValue(static_cast<uint32_t>(Fnv(tag)));
        case REG_QWORD: {
            const uint64_t number = Fnv(tag);
            return {REG_QWORD, BytesOf(&number, sizeof number)};
        }
        default:
            return BinaryValue(AnsiBytes(text, false));
    }
}

// The generators pick from this list by index modulo its length of 5: V0 is REG_SZ, V1 REG_DWORD,
// and V5 is REG_SZ again.
constexpr DWORD kMixedTypes[] = {REG_SZ, REG_DWORD, REG_BINARY, REG_EXPAND_SZ, REG_QWORD};

std::string Numbered(const char* prefix, int number, int digits) {
    char text[32];
    // Pads with zeros to at least `digits` places: prefix L, number 3 and 2 digits give L03. A
    // longer number is not cut, so 12 with 1 digit stays 12.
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

const char* TypeName(DWORD type) {
    switch (type) {
        case REG_NONE:
            return "REG_NONE";
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_DWORD:
            return "REG_DWORD";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case REG_QWORD:
            return "REG_QWORD";
        default:
            // Brief prints the number of such a type instead.
            return nullptr;
    }
}

// A value in a line: its type, size and first bytes.
std::string Brief(const StoredValue& value) {
    std::ostringstream out;
    if (const char* name = TypeName(value.type)) {
        out << name;
    } else {
        out << "type " << value.type;
    }
    // The size is written before std::hex takes effect, so it is decimal and only the bytes are
    // hexadecimal. A REG_DWORD of 1 reads "REG_DWORD, 4 bytes: 1 0 0 0".
    out << ", " << value.bytes.size() << " bytes" << std::hex;
    const size_t shown = std::min<size_t>(value.bytes.size(), 16);
    for (size_t i = 0; i < shown; ++i) {
        // Without the cast a byte would be printed as a character.
        out << (i == 0 ? ": " : " ") << static_cast<int>(value.bytes[i]);
    }
    if (shown < value.bytes.size()) {
        out << " ...";
    }
    return out.str();
}

// Differences of two trees: all counted, the first few kept.
class Differences {
  public:
    void Add(std::string line) {
        // Lines past the limit are counted but not kept, which keeps the message short when whole
        // trees differ. With 11 differences the text shows 8 lines and "... and 3 more".
        if (lines_.size() < kShown) {
            lines_.push_back(std::move(line));
        }
        ++count_;
    }
    size_t count() const { return count_; }
    std::string Text() const {
        std::ostringstream out;
        out << count_ << (count_ == 1 ? " difference" : " differences")
            << " from the expected tree:";
        for (const std::string& line : lines_) {
            out << "\n  " << line;
        }
        if (count_ > lines_.size()) {
            out << "\n  ... and " << count_ - lines_.size() << " more";
        }
        return out.str();
    }

  private:
    static constexpr size_t kShown = 8;
    std::vector<std::string> lines_;
    size_t count_ = 0;
};

void CompareValues(const std::string& path, const KeyValues& expected, const KeyValues& actual,
                   Differences& differences) {
    const std::string where = Shown(path) + ": ";
    // Two passes: this one finds missing and changed values, the one below finds values that only
    // the actual key has.
    for (const auto& [name, value] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) {
            differences.Add(where + "missing value " + ShownName(name) + " (" + Brief(value) + ")");
        } else if (found->second != value) {
            std::string line = where + "value " + ShownName(name) + " is " + Brief(found->second) +
                               ", expected " + Brief(value);
            const Bytes& a = found->second.bytes;
            const Bytes& b = value.bytes;
            // With both ends given, the search stops at the end of the shorter data. The position
            // is therefore reported only when type and size agree and the bytes are what differs.
            const auto [mismatch, _] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
            if (found->second.type == value.type && a.size() == b.size()) {
                line += "; first different byte at " + std::to_string(mismatch - a.begin());
            }
            differences.Add(std::move(line));
        }
    }
    for (const auto& [name, value] : actual) {
        if (!expected.contains(name)) {
            differences.Add(where + "extra value " + ShownName(name) + " (" + Brief(value) + ")");
        }
    }
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    // Given both ends, std::equal returns false for different lengths. The casts are needed
    // because std::tolower is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The key path as reg prints it: the hive by its full name, the rest as given.
std::string PrintedPath(std::string_view regPath) {
    static constexpr std::pair<const char*, const char*> kHives[] = {
        {"HKLM", "HKEY_LOCAL_MACHINE"},
        {"HKCU", "HKEY_CURRENT_USER"},
        {"HKCR", "HKEY_CLASSES_ROOT"},
        {"HKU", "HKEY_USERS"},
        {"HKCC", "HKEY_CURRENT_CONFIG"}};
    while (regPath.ends_with('\\')) {
        regPath.remove_suffix(1);
    }
    // A path that is only a hive has no backslash; find then returns npos, which is cut to the
    // path's size, and the rest after the hive is empty.
    const size_t split = std::min(regPath.find('\\'), regPath.size());
    const std::string_view hive = regPath.substr(0, split);
    for (const auto& [shortName, fullName] : kHives) {
        if (SameIgnoringCase(hive, shortName) || SameIgnoringCase(hive, fullName)) {
            return fullName + std::string(regPath.substr(split));
        }
    }
    // An unknown hive leaves the path as it is, apart from trailing backslashes.
    return std::string(regPath);
}

}  // namespace

void OwnedKey::reset() {
    // The handle is cleared after closing, so a further reset does nothing.
    if (key_ != nullptr) {
        EXPECT_EQ(RegCloseKey(key_), ERROR_SUCCESS);
        key_ = nullptr;
    }
}

OwnedKey OpenKey(HKEY parent, std::string_view path, REGSAM access) {
    OwnedKey key;
    const LONG result = RegOpenKeyExW(parent, WideText(path).c_str(), 0, access, key.out());
    // EXPECT lets the function go on and return an empty key, so callers test the result before
    // using it.
    EXPECT_EQ(result, ERROR_SUCCESS) << "RegOpenKeyExW of \"" << path << "\"";
    return key;
}

OwnedKey CreateKey(HKEY parent, std::string_view path, REGSAM access) {
    OwnedKey key;
    // RegCreateKeyExW opens the key if it exists and creates missing keys along the path.
    const LONG result = RegCreateKeyExW(parent, WideText(path).c_str(), 0, nullptr, 0, access,
                                        nullptr, key.out(), nullptr);
    EXPECT_EQ(result, ERROR_SUCCESS) << "RegCreateKeyExW of \"" << path << "\"";
    return key;
}

std::string JoinPath(std::string_view path, std::string_view name) {
    // A child of the top gets its plain name without a leading backslash, the form that tree paths
    // have throughout.
    return path.empty() ? std::string(name) : std::string(path) + "\\" + std::string(name);
}

namespace {

// The part of a path below `top`, or nullopt when the path is not at or below it.
std::optional<std::string> Below(std::string_view path, std::string_view top) {
    if (top.empty()) {
        return std::string(path);
    }
    if (path == top) {
        return std::string();
    }
    // The backslash test keeps siblings apart: Alpha\Gamma is below Alpha and gives Gamma, while
    // Alpha2 only shares its first letters. The comparison is case-sensitive.
    if (path.starts_with(top) && path.size() > top.size() && path[top.size()] == '\\') {
        return std::string(path.substr(top.size() + 1));
    }
    return std::nullopt;
}

}  // namespace

Tree Subtree(const Tree& tree, std::string_view path) {
    Tree part;
    for (const auto& [key, values] : tree) {
        if (std::optional<std::string> below = Below(key, path)) {
            // Paths are made relative to `path`, so that key itself becomes "" and the part can be
            // compared with a snapshot taken from there.
            part.emplace(std::move(*below), values);
        }
    }
    return part;
}

Tree WithoutSubtree(const Tree& tree, std::string_view path) {
    Tree rest;
    for (const auto& [key, values] : tree) {
        // Paths that stay are kept in full. An empty `path` covers the whole tree, so the result
        // is then empty.
        if (!Below(key, path)) {
            rest.emplace(key, values);
        }
    }
    return rest;
}

size_t ValueTotal(const Tree& tree) {
    size_t total = 0;
    for (const auto& [path, values] : tree) {
        total += values.size();
    }
    return total;
}

Tree Snapshot(HKEY top, REGSAM view) {
    Tree tree;
    // `top` is read through the handle given, which therefore needs read access; `view` takes
    // effect on the keys opened below it.
    SnapshotKey(top, "", view, tree);
    return tree;
}

void BuildTree(HKEY top, const Tree& layout, REGSAM view) {
    for (const auto& [path, values] : layout) {
        OwnedKey created;
        if (!path.empty()) {
            // Parents are created along the way if needed, so the layout does not have to list
            // them. Keys and values that exist already and are not in the layout stay.
            created = CreateKey(top, path, KEY_WRITE | view);
            if (!created) {
                // CreateKey has recorded the failure; the other keys are still written.
                continue;
            }
        }
        // The entry "" stands for the top, whose handle belongs to the caller and is not closed
        // here.
        const HKEY key = path.empty() ? top : created.get();
        for (const auto& [name, value] : values) {
            WriteValue(key, path, name, value);
        }
    }
}

Tree ChainTree(int levels, int valuesPerLevel) {
    // The top is listed without values so that the tree matches a snapshot, which also has an
    // entry for it.
    Tree tree{{"", {}}};
    std::string path;
    for (int level = 0; level < levels; ++level) {
        // Each level extends the path of the one before: L00, then L00\L01, then L00\L01\L02.
        path = JoinPath(path, Numbered("L", level, 2));
        KeyValues& values = tree[path];
        for (int i = 0; i < valuesPerLevel; ++i) {
            const std::string name = Numbered("V", i, 1);
            // The data comes from level and name, such as L01.V0, so a value that ends up at the
            // wrong level shows as different.
            values.emplace(name, TypedValue(kMixedTypes[i % std::size(kMixedTypes)],
                                            Numbered("L", level, 2) + "." + name));
        }
    }
    return tree;
}

Tree WideTree(int subKeys, int values) {
    Tree tree{{"", {}}};
    KeyValues& top = tree[""];
    for (int i = 0; i < values; ++i) {
        // Four digits keep the names in number order when sorted as text, up to 9999.
        const std::string name = Numbered("V", i, 4);
        top.emplace(name, TypedValue(kMixedTypes[i % std::size(kMixedTypes)], name));
    }
    for (int i = 0; i < subKeys; ++i) {
        tree.emplace(Numbered("K", i, 4), KeyValues{});
    }
    return tree;
}

Tree SampleTree() {
    const std::string longName = "Long" + Letters(56);
    // Covers nested keys, a long key name, a key without values, and each type from AllTypes at
    // several depths, with a tag per key so that data from two keys cannot be mixed up unnoticed.
    Tree tree{{"", AllTypes("top")},
              {"Alpha", AllTypes("alpha")},
              {"Alpha\\Gamma", AllTypes("gamma")},
              {"Alpha\\Gamma\\Delta", AllTypes("delta")},
              {"Alpha\\" + longName, AllTypes("long")},
              {"Beta", {}}};
    // A text value with no data at all, not even a terminating zero; ExpectedCopy turns it into a
    // stored empty text.
    tree[""].emplace("Empty", StoredValue{REG_SZ, {}});
    tree["Alpha\\Gamma"].emplace("Large", BinaryValue(Pattern(300)));
    tree["Alpha\\Gamma\\Delta"].emplace("Empty", StoredValue{REG_SZ, {}});
    return tree;
}

Tree ExpectedCopy(const Tree& source) {
    Tree copy;
    for (const auto& [path, values] : source) {
        // Makes the entry even if the source key has no values, as the copy has that key too.
        KeyValues& copied = copy[path];
        for (const auto& [name, value] : values) {
            switch (value.type) {
                case REG_SZ:
                case REG_EXPAND_SZ: {
                    std::u16string text;
                    // Units are read low byte first up to the first zero: 61 00 62 00 00 00 gives
                    // "ab". Data without a terminating zero ends with its last whole unit.
                    for (size_t i = 0; i + 1 < value.bytes.size(); i += 2) {
                        const char16_t c = value.bytes[i] | value.bytes[i + 1] << 8;
                        if (c == 0) {
                            break;
                        }
                        text.push_back(c);
                    }
                    // Both text types end up as what WideValue makes, the form TypedValue uses for
                    // REG_SZ. References such as %SystemRoot% stay in the text unexpanded.
                    copied.emplace(name, WideValue(text));
                    break;
                }
                case REG_QWORD:
                    // The bytes stay the same; only the type becomes binary.
                    copied.emplace(name, BinaryValue(value.bytes));
                    break;
                case REG_DWORD:
                case REG_BINARY:
                    copied.emplace(name, value);
                    break;
                default:
                    // Such a value is left out of the result and fails the test, so a source tree
                    // should hold only the types handled above.
                    ADD_FAILURE() << "a copy takes no " << Brief(value) << " (" << Shown(path)
                                  << ", value " << ShownName(name) << ")";
            }
        }
    }
    return copy;
}

::testing::AssertionResult SameTree(const Tree& expected, const Tree& actual) {
    Differences differences;
    auto e = expected.begin();
    auto a = actual.begin();
    // Walks both trees at once and relies on their being sorted by path. The smaller path is the
    // one the other tree lacks: with expected A, B and actual B, C, A is missing, B is compared
    // and C is extra.
    while (e != expected.end() || a != actual.end()) {
        // The tests for the end come first, so no end iterator is read.
        if (a == actual.end() || (e != expected.end() && e->first < a->first)) {
            differences.Add("missing key " + Shown(e->first));
            ++e;
        } else if (e == expected.end() || a->first < e->first) {
            differences.Add("extra key " + Shown(a->first));
            ++a;
        } else {
            CompareValues(e->first, e->second, a->second, differences);
            ++e;
            ++a;
        }
    }
    if (differences.count() == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << differences.Text();
}

RegToolResult RegQueryTree(std::string_view regPath, std::string_view options) {
    std::string arguments = "query \"" + std::string(regPath) + "\" /s";
    if (!options.empty()) {
        arguments += " " + std::string(options);
    }
    RegToolResult result = RunRegTool(arguments);
    const std::string prefix = PrintedPath(regPath);
    std::string normalized;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        // Drops trailing blanks and the carriage return that getline leaves at the end of Windows
        // lines.
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
            line.pop_back();
        }
        // The prefix counts only when the line ends there or a backslash follows, so a sibling key
        // whose name merely begins the same keeps its full path.
        if (line.size() >= prefix.size() &&
            SameIgnoringCase(std::string_view(line).substr(0, prefix.size()), prefix) &&
            (line.size() == prefix.size() || line[prefix.size()] == '\\')) {
            line.replace(0, prefix.size(), "<top>");
        }
        normalized += line + "\n";
    }
    result.output = std::move(normalized);
    return result;
}

}  // namespace win32_reg::test
