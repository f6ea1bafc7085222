/*
 * Gives a running test its own key below HKEY_CURRENT_USER. The constructor builds the path from
 * the test's name, deletes what an earlier run left there and creates the key; if that fails, the
 * test fails and the handle stays null. The destructor closes the handle before it deletes the
 * tree.
 */
#include "rig_key.h"

#include <gtest/gtest.h>

namespace win32_reg::test {
namespace {

constexpr const char* rigRoot = "Software\\Win32RegTests\\rig";

}  // namespace

RigKey::RigKey() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    name_ = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "rig";
    // A backslash would split the name into nested keys, and parameterized tests have slashes in
    // theirs.
    for (char& c : name_) {
        if (c == '/' || c == '\\') {
            c = '.';
        }
    }
    path_ = std::string(rigRoot) + "\\" + name_;
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key_, nullptr);
    if (status != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot create HKCU\\" << path_ << ": " << status;
        key_ = nullptr;
    }
}

RigKey::~RigKey() {
    if (key_ != nullptr) {
        RegCloseKey(key_);
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    // The parents go when no other test still uses them.
    RegDeleteKeyA(HKEY_CURRENT_USER, rigRoot);
    // The outer parent comes last because RegDeleteKeyA refuses a key that still has subkeys.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Win32RegTests");
}

}  // namespace win32_reg::test
