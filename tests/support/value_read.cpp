// The reads of value_bytes.h that report a failure to GoogleTest.
#include <gtest/gtest.h>

#include <iterator>

#include "support/program_run.h"
#include "support/value_bytes.h"

namespace win32_reg::test {

namespace {

LONG Query(HKEY key, std::string_view name, QueryWith with, DWORD* type, uint8_t* data,
           DWORD* size) {
    if (with == QueryWith::Ansi) {
        const std::string ansi(name);
        return RegQueryValueExA(key, ansi.c_str(), nullptr, type, data, size);
    }
    return RegQueryValueExW(key, WideFromUtf8(name).c_str(), nullptr, type, data, size);
}

}  // namespace

std::optional<StoredValue> ReadStored(HKEY key, std::string_view name, QueryWith with) {
    DWORD type = 0;
    DWORD size = 0;
    LONG result = Query(key, name, with, &type, nullptr, &size);
    if (result == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    EXPECT_EQ(result, ERROR_SUCCESS) << "size query of " << name;
    StoredValue value;
    value.bytes.assign(size + 8, 0xA5);
    DWORD filled = size + 8;
    result = Query(key, name, with, &type, value.bytes.data(), &filled);
    EXPECT_EQ(result, ERROR_SUCCESS) << "read of " << name;
    EXPECT_EQ(filled, size) << name;
    value.type = type;
    value.bytes.resize(filled);
    return value;
}

std::vector<std::string> ValueNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD length = static_cast<DWORD>(std::size(name));
        if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        names.push_back(Utf8FromWide({name, length}));
    }
    return names;
}

}  // namespace win32_reg::test
