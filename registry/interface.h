// The Registry interface as the host and its clients see it: ids, method positions and
// property ids. The module's tables are built in this order; clients call by these positions.
#pragma once

#include <cstdint>

namespace win32_reg {

constexpr uint32_t IID_REGISTRY = 13;
constexpr uint32_t PLUGIN_ID = 6;
constexpr uint32_t INTERFACE_VERSION = 1;

namespace method_pos {
constexpr int OpenKey = 0;
constexpr int OpenKeyByIndex = 1;
constexpr int OpenKeyReserved = 2;
constexpr int CloseKey = 3;
constexpr int GetKeyName = 4;
constexpr int GetKeyNameByIndex = 5;
constexpr int GetValue = 6;
constexpr int GetValueByIndex = 7;
constexpr int GetValueNameByIndex = 8;
constexpr int SetValue = 9;
constexpr int SetValueByIndex = 10;
constexpr int GetKeyCount = 11;
constexpr int GetValueCount = 12;
constexpr int DeleteKey = 13;
constexpr int DeleteKeyByIndex = 14;
constexpr int DeleteValue = 15;
constexpr int DeleteValueByIndex = 16;
constexpr int Clean = 17;
constexpr int CopyKey = 18;
constexpr int CopyKeyByName = 19;
constexpr int SetRootKey = 20;
constexpr int SetRootStr = 21;
constexpr int ReservedNoOp = 22;
constexpr int Count = 23;
}  // namespace method_pos

constexpr uint32_t PROP_INTERFACE_VERSION = 0x21a00082;
constexpr uint32_t PROP_INTERFACE_COMMENT = 0x20900083;
constexpr uint32_t PROP_READ_ONLY = 0x20601000;
constexpr uint32_t PROP_MAX_NAME_LEN = 0x20401002;
constexpr uint32_t PROP_CLEAN = 0x20401003;
constexpr uint32_t PROP_CONSTANT_TRUE = 0x20601004;
constexpr uint32_t PROP_ROOT_POINT = 0x20901005;
constexpr uint32_t PROP_ROOT_HANDLE = 0x20c01006;
constexpr uint32_t PROP_MAX_VALUE_SIZE = 0x20401007;
constexpr uint32_t PROP_LAST_WIN_ERROR = 0x30402000;
constexpr uint32_t PROP_FLAG_2001 = 0x30602001;
constexpr uint32_t PROP_WOW64_64KEY = 0x30602002;
constexpr uint32_t PROP_WOW64_32KEY = 0x30602003;
constexpr uint32_t PROP_EMPTY_NAME_ANY_TYPE = 0x30602004;
constexpr uint32_t PROPERTY_COUNT = 14;

constexpr char INTERFACE_COMMENT[] = "windows registry interface";
constexpr uint32_t MAX_NAME_LEN = 260;

}  // namespace win32_reg
