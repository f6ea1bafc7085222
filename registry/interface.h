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

// Value type ids that the value methods treat by name; every other id is a number or raw
// bytes (see SetValue's table).
namespace value_type {
constexpr uint32_t Default = 1;  // what a null type argument requests
constexpr uint32_t U32 = 4;      // reported for REG_DWORD
constexpr uint32_t U64 = 5;      // reported for REG_QWORD
constexpr uint32_t Bool = 6;     // one byte (0 or 1) or a word, stored as REG_DWORD
constexpr uint32_t AnsiText = 9;
constexpr uint32_t WideText = 10;
constexpr uint32_t Bytes = 48;           // reported for REG_BINARY
constexpr uint32_t NotImplemented = 55;  // no value form: refused with ERR_NOT_IMPLEMENTED
// The former name of NotImplemented.
[[deprecated("use value_type::NotImplemented")]] constexpr uint32_t Refused = NotImplemented;
constexpr uint32_t StringObject = 56;  // a host string object or a TextRecord
constexpr uint32_t Serialized = 57;
constexpr uint32_t Buffer = 58;  // a scratch buffer object
}  // namespace value_type

// The plain target and source of value type 56 when it is not a host string object.
struct TextRecord {
    // UTF-16LE text in a block of the root object's heap, or null. The same first word holds
    // a host string object handle when the caller passes one.
    void* text;
    // Reading stores the bytes of the text with its terminating zero; writing takes the
    // characters without it.
    uint32_t usedCount;
    uint32_t capacity;  // bytes in the block
};
static_assert(sizeof(TextRecord) == 16);

// Wide text written on a WOW64 process stores "%ProgramFiles%" as the placeholder; reading
// turns it back. Both are 14 characters, so a text keeps its length.
constexpr wchar_t PROGRAM_FILES[] = L"%ProgramFiles%";
constexpr wchar_t PROGRAM_FILES_PLACEHOLDER[] = L"%PrgFls______%";
constexpr uint32_t PROGRAM_FILES_LENGTH = 14;

constexpr char INTERFACE_COMMENT[] = "windows registry interface";
constexpr uint32_t MAX_NAME_LEN = 260;
// The registry nests keys at most this many levels deep: the module's copy, and every walk of
// a client, goes no further (a walk that would may be following a link back into its tree).
constexpr uint32_t MAX_KEY_DEPTH = 512;

}  // namespace win32_reg
