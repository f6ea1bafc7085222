#include "support/registry_tree.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace win32_reg::test {

namespace {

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
        if (lines_.size() < shown) {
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
    static constexpr size_t shown = 8;
    std::vector<std::string> lines_;
    size_t count_ = 0;
};

void CompareValues(const TreeName& path, const KeyValues& expected, const KeyValues& actual,
                   Differences& differences) {
    const std::string where = ShownPath(path) + ": ";
    for (const auto& [name, value] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) {
            differences.Add(where + "missing value " + ShownName(name) + " (" + Brief(value) + ")");
        } else if (found->second != value) {
            std::string line = where + "value " + ShownName(name) + " is " + Brief(found->second) +
                               ", expected " + Brief(value);
            const Bytes& a = found->second.bytes;
            const Bytes& b = value.bytes;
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
    static constexpr std::pair<const char*, const char*> hives[] = {
        {"HKLM", "HKEY_LOCAL_MACHINE"},
        {"HKCU", "HKEY_CURRENT_USER"},
        {"HKCR", "HKEY_CLASSES_ROOT"},
        {"HKU", "HKEY_USERS"},
        {"HKCC", "HKEY_CURRENT_CONFIG"}};
    while (regPath.ends_with('\\')) {
        regPath.remove_suffix(1);
    }
    const size_t split = std::min(regPath.find('\\'), regPath.size());
    const std::string_view hive = regPath.substr(0, split);
    for (const auto& [shortName, fullName] : hives) {
        if (SameIgnoringCase(hive, shortName) || SameIgnoringCase(hive, fullName)) {
            return fullName + std::string(regPath.substr(split));
        }
    }
    return std::string(regPath);
}

}  // namespace

RegKey OpenKey(HKEY parent, const TreeName& path, REGSAM access) {
    RegKey key;
    const LONG result = RegOpenKeyExW(parent, path.wide(), 0, access, key.Out());
    EXPECT_EQ(result, ERROR_SUCCESS) << "RegOpenKeyExW of \"" << path << "\"";
    return key;
}

RegKey CreateKey(HKEY parent, const TreeName& path, REGSAM access) {
    RegKey key;
    const LONG result =
        RegCreateKeyExW(parent, path.wide(), 0, nullptr, 0, access, nullptr, key.Out(), nullptr);
    EXPECT_EQ(result, ERROR_SUCCESS) << "RegCreateKeyExW of \"" << path << "\"";
    return key;
}

namespace {

void AddFailure(const std::string& message) {
    ADD_FAILURE() << message;
}

}  // namespace

Tree Snapshot(HKEY top, REGSAM view) {
    Tree tree;
    ReadTree(top, view, tree, AddFailure);
    return tree;
}

Tree SnapshotAt(HKEY parent, const TreeName& path) {
    RegKey key;
    const LONG result = RegOpenKeyExW(parent, path.wide(), 0, KEY_READ, key.Out());
    if (result != ERROR_FILE_NOT_FOUND) {
        EXPECT_EQ(result, ERROR_SUCCESS) << "RegOpenKeyExW of \"" << path << "\"";
    }
    return key ? Snapshot(key.get()) : Tree();
}

void BuildTree(HKEY top, const Tree& layout, REGSAM view) {
    WriteTree(top, layout, view, AddFailure);
}

Tree ExpectedCopy(const Tree& source) {
    Tree copy;
    for (const auto& [path, values] : source) {
        KeyValues& copied = copy[path];
        for (const auto& [name, value] : values) {
            switch (value.type) {
                case REG_SZ:
                case REG_EXPAND_SZ:
                    copied.emplace(name, WideValue(TextFromWideBytes(value.bytes)));
                    break;
                case REG_QWORD:
                    copied.emplace(name, BinaryValue(value.bytes));
                    break;
                case REG_DWORD:
                case REG_BINARY:
                    copied.emplace(name, value);
                    break;
                default:
                    ADD_FAILURE() << "a copy takes no " << Brief(value) << " (" << ShownPath(path)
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
    while (e != expected.end() || a != actual.end()) {
        if (a == actual.end() || (e != expected.end() && e->first < a->first)) {
            differences.Add("missing key " + ShownPath(e->first));
            ++e;
        } else if (e == expected.end() || a->first < e->first) {
            differences.Add("extra key " + ShownPath(a->first));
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
