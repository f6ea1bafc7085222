#include "support/machine_key.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace win32_reg::test {

std::string RunningTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

void RemoveMachineKey(const std::string& name) {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        HKEY software = nullptr;
        ASSERT_EQ(
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS | view, &software),
            ERROR_SUCCESS);
        // The result is not checked because the key may not exist; the failed reopen below is what
        // proves it gone.
        RegDeleteTreeA(software, name.c_str());
        HKEY left = nullptr;
        EXPECT_NE(RegOpenKeyExA(software, name.c_str(), 0, KEY_READ, &left), ERROR_SUCCESS)
            << "cannot remove " << name;
        RegCloseKey(software);
    }
}

MachineKey::MachineKey(const std::string& prefix) : name_(prefix + RunningTestName()) {
    RemoveMachineKey(name_);
}

MachineKey::~MachineKey() {
    RemoveMachineKey(name_);
}

RegKey MachineKey::Open(const std::string& path, REGSAM view) const {
    const std::wstring wide(path.begin(), path.end());
    HKEY key = nullptr;
    const LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide.c_str(), 0, KEY_READ | view, &key);
    EXPECT_TRUE(result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND) << result;
    return RegKey(result == ERROR_SUCCESS ? key : nullptr);
}

}  // namespace win32_reg::test
