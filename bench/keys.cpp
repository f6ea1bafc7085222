#include "bench/keys.h"

#include <cstdio>
#include <cstring>

namespace win32_reg::bench {
namespace {

std::string Numbered(char prefix, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%04d", prefix, number);
    return name;
}

bool SetValue(HKEY key, int number) {
    const std::string name = Numbered('V', number);
    const auto n = static_cast<uint32_t>(number);
    LONG result = ERROR_SUCCESS;
    switch (number % 4) {
        case 0: {
            const DWORD dword = 0x01000000u + n;
            result = RegSetValueExA(key, name.c_str(), 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&dword), sizeof dword);
            break;
        }
        case 1: {
            char text[48];
            std::snprintf(text, sizeof text, "text of value %d", number);
            result =
                RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                               static_cast<DWORD>(std::strlen(text) + 1));
            break;
        }
        case 2: {
            BYTE bytes[16];
            for (size_t i = 0; i < sizeof bytes; ++i) {
                bytes[i] = static_cast<BYTE>(n + i);
            }
            result = RegSetValueExA(key, name.c_str(), 0, REG_BINARY, bytes, sizeof bytes);
            break;
        }
        default: {
            const uint64_t qword = 0x0200000000000000ull + n;
            result = RegSetValueExA(key, name.c_str(), 0, REG_QWORD,
                                    reinterpret_cast<const BYTE*>(&qword), sizeof qword);
            break;
        }
    }
    return result == ERROR_SUCCESS;
}

HKEY CreateKey(HKEY parent, const char* path) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(parent, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return nullptr;
    }
    return key;
}

// The sub-keys of a key at `level` (0 for the top) of a tree `depth` levels deep.
bool FillLevel(HKEY key, int level, int depth, int values) {
    if (!FillValues(key, values)) {
        return false;
    }
    if (level == depth) {
        return true;
    }
    const int subKeys = level == 0 ? 9 : 10;
    for (int i = 0; i < subKeys; ++i) {
        HKEY subKey = CreateKey(key, Numbered('K', i).c_str());
        if (subKey == nullptr) {
            return false;
        }
        const bool filled = FillLevel(subKey, level + 1, depth, values);
        RegCloseKey(subKey);
        if (!filled) {
            return false;
        }
    }
    return true;
}

}  // namespace

const char* const BENCH_ROOT = "Software\\Win32RegBench";

std::string RootText(const std::string& path) {
    return std::string("hkcu\\") + BENCH_ROOT + "\\" + path;
}

bool RemoveBenchRoot() {
    LONG result = RegDeleteTreeA(HKEY_CURRENT_USER, BENCH_ROOT);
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

bool FillValues(HKEY key, int count) {
    for (int i = 0; i < count; ++i) {
        if (!SetValue(key, i)) {
            return false;
        }
    }
    return true;
}

bool FillSubKeys(HKEY key, int count) {
    for (int i = 0; i < count; ++i) {
        HKEY subKey = CreateKey(key, Numbered('K', i).c_str());
        if (subKey == nullptr) {
            return false;
        }
        RegCloseKey(subKey);
    }
    return true;
}

bool FillTree(HKEY top, int depth, int values) {
    return FillLevel(top, 0, depth, values);
}

uint32_t CountKeys(HKEY key) {
    uint32_t total = 1;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        LONG result = RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) {
            return total;
        }
        HKEY subKey = nullptr;
        if (result != ERROR_SUCCESS ||
            RegOpenKeyExA(key, name, 0, KEY_READ, &subKey) != ERROR_SUCCESS) {
            return 0;
        }
        const uint32_t below = CountKeys(subKey);
        RegCloseKey(subKey);
        if (below == 0) {
            return 0;
        }
        total += below;
    }
}

bool EntryCounts(HKEY key, uint32_t* subKeys, uint32_t* values) {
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
    return RegDeleteTreeA(key, nullptr) == ERROR_SUCCESS;
}

}  // namespace win32_reg::bench
