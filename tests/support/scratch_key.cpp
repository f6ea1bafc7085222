#include "support/scratch_key.h"

#include <gtest/gtest.h>

namespace win32_reg::test {

ScratchKey::ScratchKey() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::string("Software\\Win32RegTests\\") + info->test_suite_name() + "." + info->name();
    for (char& c : path_) {
        if (c == '/') {
            c = '_';
        }
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    LONG result = key_.Create(HKEY_CURRENT_USER, path_);
    EXPECT_EQ(result, ERROR_SUCCESS) << "cannot create HKCU\\" << path_;
}

ScratchKey::~ScratchKey() {
    key_.reset();
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
}

void CreateSubKey(HKEY parent, const std::string& name) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS)
        << "cannot create " << name;
    if (key != nullptr) {
        RegCloseKey(key);
    }
}

namespace {

uint32_t QueryCount(HKEY key, bool values) {
    // Starts nonzero, so a call that writes nothing cannot pass for an empty key.
    DWORD count = 0xdeadbeef;
    EXPECT_EQ(
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, values ? nullptr : &count, nullptr,
                         nullptr, values ? &count : nullptr, nullptr, nullptr, nullptr, nullptr),
        ERROR_SUCCESS);
    return count;
}

}  // namespace

uint32_t SubKeyCount(HKEY key) {
    return QueryCount(key, false);
}

uint32_t ValueCount(HKEY key) {
    return QueryCount(key, true);
}

bool KeyExists(HKEY parent, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

std::vector<std::string> SubKeyNames(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        // The call replaces the buffer size with the name's length, so it is set again for each
        // key.
        DWORD length = sizeof(name);
        LONG result = RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        EXPECT_EQ(result, ERROR_SUCCESS);
        if (result != ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, length);
    }
    return names;
}

}  // namespace win32_reg::test
