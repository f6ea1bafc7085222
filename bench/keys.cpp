#include "bench/keys.h"

#include <cstdio>
#include <string>

namespace win32_reg::bench {
namespace {

// Pads to four digits, so 7 becomes K0007. The listing cases rely on this fixed length, which
// holds up to 9999.
std::string Numbered(char prefix, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%04d", prefix, number);
    return name;
}

// The value "V<number>" of ValuesLayout.
test::StoredValue NumberedValue(int number) {
    const auto n = static_cast<uint32_t>(number);
    switch (number % 4) {
        case 0:
            return test::DwordValue(0x01000000u + n);
        case 1:
            return test::WideValue(test::Wide("text of value " + std::to_string(number)));
        case 2: {
            test::Bytes bytes(16);
            for (size_t i = 0; i < bytes.size(); ++i) {
                bytes[i] = static_cast<uint8_t>(n + i);
            }
            return test::BinaryValue(std::move(bytes));
        }
        default:
            return test::QwordValue(0x0200000000000000ull + n);
    }
}

test::KeyValues NumberedValues(int count) {
    test::KeyValues values;
    for (int i = 0; i < count; ++i) {
        values.emplace(Numbered('V', i), NumberedValue(i));
    }
    return values;
}

// The key at `path`, `level` levels below the top of a tree `depth` levels deep, and the keys
// below it.
void AddLevel(test::Tree& tree, const test::TreeName& path, int level, int depth, int values) {
    tree[path] = NumberedValues(values);
    if (level == depth) {
        return;
    }
    const int subKeys = level == 0 ? 9 : 10;
    for (int i = 0; i < subKeys; ++i) {
        AddLevel(tree, test::JoinPath(path, Numbered('K', i)), level + 1, depth, values);
    }
}

}  // namespace

const char* const BENCH_ROOT = "Software\\Win32RegBench";

std::string RootText(const std::string& path) {
    return std::string("hkcu\\") + BENCH_ROOT + "\\" + path;
}

bool RemoveBenchRoot() {
    LONG result = RegDeleteTreeA(HKEY_CURRENT_USER, BENCH_ROOT);
    // A root that does not exist counts as removed.
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

tessel::RegKey CreateBenchKey(const std::string& path) {
    tessel::RegKey key;
    key.Create(HKEY_CURRENT_USER, std::string(BENCH_ROOT) + "\\" + path);
    return key;
}

int TreeKeys(int depth) {
    int keys = 1;
    for (int i = 0; i < depth; ++i) {
        keys *= 10;
    }
    return keys;
}

test::Tree ValuesLayout(int count) {
    return {{"", NumberedValues(count)}};
}

test::Tree SubKeysLayout(int count) {
    test::Tree tree{{"", {}}};
    for (int i = 0; i < count; ++i) {
        tree.emplace(Numbered('K', i), test::KeyValues{});
    }
    return tree;
}

test::Tree TreeLayout(int depth, int values) {
    test::Tree tree;
    AddLevel(tree, "", 0, depth, values);
    return tree;
}

bool Fill(HKEY top, const test::Tree& layout) {
    return test::WriteTree(top, layout, 0, nullptr);
}

uint32_t CountKeys(HKEY key) {
    test::Tree tree;
    return test::ReadTree(key, 0, tree, nullptr) ? static_cast<uint32_t>(tree.size()) : 0;
}

bool EntryCounts(HKEY key, uint32_t* subKeys, uint32_t* values) {
    // Read into locals first, so the caller's counts stay untouched on failure.
    DWORD keys = 0;
    DWORD valueCount = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &valueCount,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    *subKeys = keys;
    *values = valueCount;
    return true;
}

bool EmptyKey(HKEY key) {
    // The null sub-key removes the contents but not the key, so the caller's handle stays usable.
    return RegDeleteTreeA(key, nullptr) == ERROR_SUCCESS;
}

}  // namespace win32_reg::bench
