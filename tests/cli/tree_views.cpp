#include "tree_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>

#include "cli_fixture.h"
#include "support/program_run.h"

namespace win32_reg::test {

namespace {

std::wstring AsWide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

void AddFailure(const std::string& message) {
    ADD_FAILURE() << message;
}

// Key names in enumeration order; a failure is a test failure.
std::vector<TreeName> KeyNames(HKEY key) {
    return EnumeratedSubKeys(key, AddFailure);
}

// Values with their types and bytes, in enumeration order; a failure is a test failure.
std::vector<std::pair<TreeName, StoredValue>> KeyValuesInOrder(HKEY key) {
    std::vector<std::pair<TreeName, StoredValue>> values;
    for (const TreeName& name : EnumeratedValues(key, AddFailure)) {
        if (std::optional<StoredValue> value = ReadValue(key, name, AddFailure)) {
            values.emplace_back(name, std::move(*value));
        }
    }
    return values;
}

uint64_t Number(const Bytes& bytes) {
    uint64_t number = 0;
    std::memcpy(&number, bytes.data(), std::min<size_t>(bytes.size(), sizeof number));
    return number;
}

std::string Hex(const Bytes& bytes, const char* separator) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += (i == 0 ? "" : separator) + std::string(digits);
    }
    return text;
}

// Text in the OEM code page as reg prints it (best fit, then the default character), and read
// back as UTF-8 so that it compares with what reg printed, read the same way.
std::string ThroughOem(std::string_view utf8) {
    const std::u16string wide = Utf16(utf8);
    if (wide.empty()) {
        return {};
    }
    const std::wstring w = AsWide(wide);
    const int bytes = WideCharToMultiByte(GetOEMCP(), 0, w.data(), static_cast<int>(w.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string oem(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(GetOEMCP(), 0, w.data(), static_cast<int>(w.size()), oem.data(), bytes,
                        nullptr, nullptr);
    return oem;
}

std::string ExportQuoted(std::u16string_view text) {
    std::string quoted = "\"";
    for (char c : Utf8(text)) {
        if (c == '\\' || c == '"') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    return quoted + "\"";
}

// A value's type and data as a listing shows them.
std::pair<std::string, std::string> ListedTypeAndData(const TreeName& name,
                                                      const StoredValue& value) {
    switch (value.type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return {"wtext", Utf8(TextFromWideBytes(value.bytes))};
        case REG_DWORD:
            return {"dword", std::to_string(Number(value.bytes))};
        case REG_QWORD:
            return {"qword", std::to_string(Number(value.bytes))};
        case REG_BINARY:
            return {"binary", Hex(value.bytes, "")};
        default:
            ADD_FAILURE() << "no listing form for type " << value.type << " of \"" << Utf8(name)
                          << "\"";
            return {};
    }
}

std::string ListedName(const TreeName& name) {
    return name.empty() ? std::string("(default)") : Utf8(name);
}

// The listing of key, as ExpectedListing and ExpectedFullPathListing make it: path is the
// key's path in full with fullPaths, else the listing is indented from depth on.
std::string Listed(HKEY key, bool fullPaths, const std::string& path, int depth, size_t& values,
                   size_t& keys) {
    const std::string indent(4 * static_cast<size_t>(depth), ' ');
    std::string out;
    for (const auto& [name, value] : KeyValuesInOrder(key)) {
        const auto [type, data] = ListedTypeAndData(name, value);
        out += fullPaths ? path + "\t" + ListedName(name) + "\t" + type + "\t" + data + "\n"
                         : indent + ListedName(name) + "    " + type + "    " + data + "\n";
        ++values;
    }
    for (const TreeName& name : KeyNames(key)) {
        const std::string below = path + "\\" + Utf8(name);
        out += (fullPaths ? below : indent + Utf8(name)) + "\\\n";
        ++keys;
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name.wide(), 0, KEY_READ, &sub) != ERROR_SUCCESS) {
            ADD_FAILURE() << "RegOpenKeyExW of \"" << Utf8(name) << "\"";
            continue;
        }
        out += Listed(sub, fullPaths, below, depth + 1, values, keys);
        RegCloseKey(sub);
    }
    return out;
}

}  // namespace

std::string ExpectedListing(HKEY key, int depth, size_t& values, size_t& keys) {
    return Listed(key, false, {}, depth, values, keys);
}

std::string ExpectedFullPathListing(HKEY key, const std::string& path, size_t& values,
                                    size_t& keys) {
    return Listed(key, true, path, 0, values, keys);
}

std::vector<ListedEntry> TesselListingInOem(std::string_view out) {
    std::vector<ListedEntry> entries;
    std::vector<std::string> path;  // the key components above the current depth
    const std::vector<std::string> lines = Lines(out);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.empty()) {
            break;  // the counts line follows
        }
        size_t spaces = 0;
        while (spaces < line.size() && line[spaces] == ' ') {
            ++spaces;
        }
        const size_t depth = spaces / 4;
        line.remove_prefix(spaces);
        if (depth == 0 || depth > path.size() + 1) {
            ADD_FAILURE() << "a listing line out of place: " << lines[i];
            continue;
        }
        path.resize(depth - 1);
        std::string joined;
        for (const std::string& component : path) {
            joined += (joined.empty() ? "" : "\\") + component;
        }
        const size_t gap = line.find("    ");
        if (gap == std::string_view::npos && line.ends_with('\\')) {
            const std::string name = ThroughOem(line.substr(0, line.size() - 1));
            path.push_back(name);
            entries.push_back({joined.empty() ? name : joined + "\\" + name, false, {}, {}});
            continue;
        }
        const size_t second = line.find("    ", gap + 4);
        if (gap == std::string_view::npos || second == std::string_view::npos) {
            ADD_FAILURE() << "not a value line: " << lines[i];
            continue;
        }
        const std::string_view type = line.substr(gap + 4, second - gap - 4);
        const bool text = type == "wtext" || type == "text";
        entries.push_back({joined, true, ThroughOem(line.substr(0, gap)),
                           text ? ThroughOem(line.substr(second + 4)) : std::string()});
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::vector<ListedEntry> RegQueryListing(std::string_view out, std::string_view regTop) {
    std::vector<ListedEntry> entries;
    std::optional<std::string> current;
    for (std::string_view line : Lines(out)) {
        while (line.ends_with(' ')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        if (!line.starts_with("    ")) {
            if (line == regTop) {
                current = "";
            } else if (line.starts_with(std::string(regTop) + "\\")) {
                current = std::string(line.substr(regTop.size() + 1));
                entries.push_back({*current, false, {}, {}});
            } else {
                ADD_FAILURE() << "reg listed a key outside " << regTop << ": " << line;
                current.reset();
            }
            continue;
        }
        line.remove_prefix(4);
        const size_t gap = line.find("    ");
        if (!current || gap == std::string_view::npos) {
            ADD_FAILURE() << "not a value line of reg: " << line;
            continue;
        }
        const size_t second = line.find("    ", gap + 4);
        const std::string_view type = line.substr(
            gap + 4, second == std::string_view::npos ? std::string_view::npos : second - gap - 4);
        const bool text = type == "REG_SZ" || type == "REG_EXPAND_SZ";
        std::string name(line.substr(0, gap));
        entries.push_back({*current, true, name == "(Default)" ? std::string() : name,
                           text && second != std::string_view::npos
                               ? std::string(line.substr(second + 4))
                               : std::string()});
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

ExportedKeys ExportedTree(std::u16string_view text, std::u16string_view top) {
    ExportedKeys keys;
    const std::string utf8 = Utf8(text);
    const std::string head = "[" + Utf8(top);
    std::set<std::string>* lines = nullptr;
    std::string pending;  // a value line continued on the next line
    for (std::string_view line : Lines(utf8)) {
        if (!pending.empty()) {
            while (line.starts_with(' ')) {
                line.remove_prefix(1);
            }
            pending += line;
        } else {
            pending = line;
        }
        if (pending.ends_with('\\') && !pending.starts_with("[")) {
            pending.pop_back();
            continue;
        }
        std::string whole;
        whole.swap(pending);
        if (whole.starts_with("[") && whole.ends_with("]")) {
            if (whole == head + "]") {
                lines = &keys[""];
            } else if (whole.starts_with(head + "\\")) {
                lines = &keys[whole.substr(head.size() + 1, whole.size() - head.size() - 2)];
            } else {
                ADD_FAILURE() << "reg exported a key outside the top: " << whole;
                lines = nullptr;
            }
            continue;
        }
        if (!whole.empty() && lines != nullptr && whole.starts_with("\"")) {
            lines->insert(whole);
        }
    }
    return keys;
}

ExportedKeys ExpectedExport(const Tree& tree) {
    ExportedKeys keys;
    for (const auto& [path, values] : tree) {
        std::set<std::string>& lines = keys[Utf8(path)];
        for (const auto& [name, value] : values) {
            std::string line = (name.empty() ? std::string("@") : ExportQuoted(name)) + "=";
            switch (value.type) {
                case REG_SZ:
                    line += ExportQuoted(TextFromWideBytes(value.bytes));
                    break;
                case REG_DWORD: {
                    char digits[16];
                    std::snprintf(digits, sizeof digits, "dword:%08x",
                                  static_cast<unsigned>(Number(value.bytes)));
                    line += digits;
                    break;
                }
                case REG_BINARY:
                    line += "hex:" + Hex(value.bytes, ",");
                    break;
                default: {
                    char type[16];
                    std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(value.type));
                    line += type + Hex(value.bytes, ",");
                }
            }
            lines.insert(line);
        }
    }
    return keys;
}

}  // namespace win32_reg::test
