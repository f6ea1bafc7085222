#include "support/copy_fixture.h"

#include <gtest/gtest.h>

namespace win32_reg::test {

OwnedKey& OwnedKey::operator=(OwnedKey&& other) noexcept {
    if (this != &other) {
        Close();
        key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
}

void OwnedKey::Close() {
    if (key_ != nullptr) {
        EXPECT_EQ(RegCloseKey(key_), ERROR_SUCCESS);
        key_ = nullptr;
    }
}

OwnedKey MakeKey(HKEY parent, const std::string& path, REGSAM view) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExA(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view,
                                  nullptr, &key, nullptr);
    EXPECT_EQ(result, ERROR_SUCCESS) << "cannot create " << path;
    return OwnedKey(result == ERROR_SUCCESS ? key : nullptr);
}

namespace {

std::vector<std::string> SubKeyNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[1024];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, length);
    }
    return names;
}

void ReadInto(Tree& tree, HKEY key, const std::string& path) {
    std::map<std::string, StoredValue>& values = tree[path];
    for (const std::string& name : ValueNames(key)) {
        if (std::optional<StoredValue> value = ReadStored(key, name)) {
            values[name] = *value;
        }
    }
    for (const std::string& name : SubKeyNames(key)) {
        HKEY sub = nullptr;
        ASSERT_EQ(RegOpenKeyExA(key, name.c_str(), 0, KEY_READ, &sub), ERROR_SUCCESS) << name;
        ReadInto(tree, sub, path.empty() ? name : path + "\\" + name);
        RegCloseKey(sub);
    }
}

}  // namespace

Tree ReadTree(HKEY key) {
    Tree tree;
    ReadInto(tree, key, "");
    return tree;
}

std::vector<std::string> Writes(const Interposer& interposer) {
    std::vector<std::string> writes;
    for (const CallRecord& call : interposer.Log()) {
        if (call.function == "RegSetValueExA" || call.function == "RegSetValueExW") {
            writes.push_back("set " + call.name);
        } else if (call.function == "RegCreateKeyExA") {
            writes.push_back("create " + call.name);
        }
    }
    return writes;
}

uint32_t WriteCalls(const Interposer& interposer) {
    return interposer.Calls("RegSetValueExA") + interposer.Calls("RegSetValueExW") +
           interposer.Calls("RegCreateKeyExA");
}

std::vector<std::string> RegistryCalls(const Interposer& interposer) {
    std::vector<std::string> calls;
    for (const CallRecord& call : interposer.Log()) {
        if (call.function.starts_with("Reg")) {
            calls.push_back(Describe(call));
        }
    }
    return calls;
}

void CopyTest::SetUp() {
    LoadedModuleTest::SetUp();
    if (HasFatalFailure()) {
        return;
    }
    source_ = MakeKey(scratch_.key(), "source");
    destination_ = MakeKey(scratch_.key(), "destination");
}

tessel::RegistryObject CopyTest::Bound(const std::string& path, bool writable) {
    return ReadyObject(host_, scratch_.RootText() + "\\" + path, writable);
}

}  // namespace win32_reg::test
