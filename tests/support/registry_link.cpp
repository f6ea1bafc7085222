#include "support/registry_link.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace win32_reg::test {

namespace {

using NtQueryKeyFn = LONG(NTAPI*)(HANDLE key, int informationClass, void* information, ULONG length,
                                  ULONG* resultLength);
constexpr int KEY_NAME_INFORMATION = 3;
constexpr wchar_t LINK_VALUE[] = L"SymbolicLinkValue";

}  // namespace

std::wstring NativeKeyName(HKEY key) {
    auto query = reinterpret_cast<NtQueryKeyFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryKey")));
    EXPECT_NE(query, nullptr);
    if (query == nullptr) {
        return {};
    }
    std::vector<uint8_t> block(4096);
    ULONG length = 0;
    const LONG status =
        query(key, KEY_NAME_INFORMATION, block.data(), static_cast<ULONG>(block.size()), &length);
    EXPECT_EQ(status, 0) << std::hex << status;
    if (status != 0) {
        return {};
    }
    ULONG bytes = 0;
    std::memcpy(&bytes, block.data(), sizeof bytes);
    return std::wstring(reinterpret_cast<const wchar_t*>(block.data() + sizeof bytes),
                        bytes / sizeof(wchar_t));
}

void CreateLink(HKEY parent, const std::wstring& name, HKEY target) {
    const std::wstring path = NativeKeyName(target);
    ASSERT_FALSE(path.empty());
    HKEY link = nullptr;
    ASSERT_EQ(RegCreateKeyExW(parent, name.c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE | REG_OPTION_CREATE_LINK,
                              KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &link, nullptr),
              ERROR_SUCCESS);
    // The target's path without a terminating zero.
    EXPECT_EQ(
        RegSetValueExW(link, LINK_VALUE, 0, REG_LINK, reinterpret_cast<const BYTE*>(path.data()),
                       static_cast<DWORD>(path.size() * sizeof(wchar_t))),
        ERROR_SUCCESS);
    RegCloseKey(link);
}

bool LinkExists(HKEY parent, const std::wstring& name) {
    HKEY link = nullptr;
    if (RegOpenKeyExW(parent, name.c_str(), REG_OPTION_OPEN_LINK, KEY_READ, &link) !=
        ERROR_SUCCESS) {
        return false;
    }
    DWORD type = REG_NONE;
    const LONG result = RegQueryValueExW(link, LINK_VALUE, nullptr, &type, nullptr, nullptr);
    RegCloseKey(link);
    return result == ERROR_SUCCESS && type == REG_LINK;
}

void RemoveLink(HKEY parent, const std::wstring& name) {
    HKEY link = nullptr;
    if (RegOpenKeyExW(parent, name.c_str(), REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS, &link) ==
        ERROR_SUCCESS) {
        // Through the link's own handle: the empty name is the link, not its target.
        RegDeleteKeyW(link, L"");
        RegCloseKey(link);
    }
}

}  // namespace win32_reg::test
