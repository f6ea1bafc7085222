// SetValue: writes host-typed data as a registry value. The type id picks the registry type
// and how the caller's bytes become the stored ones.
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "registry/interface.h"
#include "registry/name_limit.h"
#include "registry/value_write.h"

namespace win32_reg {

namespace {

enum class Conversion {
    Refused,         // ERR_BAD_PARAMETER
    NotImplemented,  // ERR_NOT_IMPLEMENTED
    ZeroByte,        // REG_DWORD: the first byte, zero-extended
    ZeroWord,        // REG_DWORD: the first 16-bit word, zero-extended
    SignByte,        // REG_DWORD: the first byte, sign-extended
    SignWord,        // REG_DWORD: the first 16-bit word, sign-extended
    Dword,           // REG_DWORD: the first 32-bit word
    LowDword,        // REG_DWORD: the low half of a 64-bit value
    Boolean,         // REG_DWORD: a 4-byte word as it is, or a byte as 0 or 1
    Bytes,           // REG_BINARY: all of the caller's bytes
    AnsiText,        // REG_SZ: ANSI text as it is
    WideText,        // REG_SZ through WriteWideText
    StringObject,    // REG_SZ through WriteStringObject
    Serialized,      // REG_BINARY through WriteSerializedObject
    Buffer,          // REG_BINARY through WriteBufferObject
};

struct WriteRow {
    Conversion conversion = Conversion::Refused;
    uint32_t minSize = 0;  // the caller's size must be at least this
};

// Ids from 64 on are refused.
constexpr uint32_t TYPE_TABLE_SIZE = 64;

struct TypeTable {
    WriteRow rows[TYPE_TABLE_SIZE];
};

constexpr TypeTable BuildTypeTable() {
    TypeTable table{};
    auto set = [&table](std::initializer_list<uint32_t> ids, Conversion conversion,
                        uint32_t minSize) {
        for (uint32_t id : ids) {
            table.rows[id] = WriteRow{conversion, minSize};
        }
    };
    set({2}, Conversion::ZeroByte, 1);
    set({3, 8}, Conversion::ZeroWord, 2);
    set({7, 15}, Conversion::SignByte, 1);
    set({17}, Conversion::SignWord, 2);
    set({4, 11, 13, 14, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 53, 54, 61, 62, 63},
        Conversion::Dword, 4);
    set({12, 29, 31, 49, 50}, Conversion::LowDword, 8);
    set({6}, Conversion::Boolean, 1);
    set({5, 19, 30, 32, 60}, Conversion::Bytes, 8);
    set({51, 52}, Conversion::Bytes, 24);
    set({value_type::Bytes}, Conversion::Bytes, 0);
    set({value_type::AnsiText}, Conversion::AnsiText, 0);
    set({value_type::WideText}, Conversion::WideText, 0);
    set({value_type::StringObject}, Conversion::StringObject, 0);
    set({value_type::Serialized}, Conversion::Serialized, 0);
    set({value_type::Buffer}, Conversion::Buffer, 0);
    set({value_type::NotImplemented}, Conversion::NotImplemented, 0);
    return table;
}

constexpr TypeTable TYPE_TABLE = BuildTypeTable();

WriteRow RowOf(uint32_t valueType) {
    return valueType < TYPE_TABLE_SIZE ? TYPE_TABLE.rows[valueType] : WriteRow{};
}

bool SizeAccepted(const WriteRow& row, uint32_t size) {
    if (row.conversion == Conversion::Boolean) {
        return size == 1 || size == 4;
    }
    return size >= row.minSize;
}

// The REG_DWORD of a numeric row; the caller's bytes are read unaligned.
uint32_t DwordOf(Conversion conversion, const void* data, uint32_t size) {
    uint8_t byte = 0;
    uint16_t word = 0;
    uint32_t dword = 0;
    uint64_t qword = 0;
    switch (conversion) {
        case Conversion::ZeroByte:
            std::memcpy(&byte, data, 1);
            qword = byte;
            break;
        case Conversion::ZeroWord:
            std::memcpy(&word, data, 2);
            qword = word;
            break;
        case Conversion::SignByte:
            std::memcpy(&byte, data, 1);
            qword = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(byte)));
            break;
        case Conversion::SignWord:
            std::memcpy(&word, data, 2);
            qword = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(word)));
            break;
        case Conversion::Dword:
            std::memcpy(&dword, data, 4);
            qword = dword;
            break;
        case Conversion::LowDword:
            std::memcpy(&qword, data, 8);
            break;
        case Conversion::Boolean:
            if (size == 4) {
                std::memcpy(&dword, data, 4);
                qword = dword;
            } else {
                std::memcpy(&byte, data, 1);
                qword = byte != 0 ? 1 : 0;
            }
            break;
        default:
            break;
    }
    return static_cast<uint32_t>(qword);
}

bool IsDwordRow(Conversion conversion) {
    switch (conversion) {
        case Conversion::ZeroByte:
        case Conversion::ZeroWord:
        case Conversion::SignByte:
        case Conversion::SignWord:
        case Conversion::Dword:
        case Conversion::LowDword:
        case Conversion::Boolean:
            return true;
        default:
            return false;
    }
}

// Twice the characters before the first zero; a null text is empty.
uint32_t WideTextBytes(const wchar_t* text) {
    return text != nullptr ? static_cast<uint32_t>(2 * wcslen(text)) : 0;
}

}  // namespace

Status SetValue(Object object, HKEY key, const char* name, uint32_t valueType, const void* data,
                uint32_t size) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    Status status = ResolveKey(state, &key);
    if (Failed(status)) {
        return status;
    }
    if (state->readOnly != 0) {
        return ERR_READ_ONLY;
    }
    if (NameTooLong(name)) {
        return ERR_BAD_PARAMETER;
    }
    const WriteRow row = RowOf(valueType);
    switch (row.conversion) {
        case Conversion::Refused:
            return ERR_BAD_PARAMETER;
        case Conversion::NotImplemented:
            return ERR_NOT_IMPLEMENTED;
        case Conversion::WideText: {
            const auto* text = static_cast<const wchar_t*>(data);
            return WriteWideText(object, key, name, text, size != 0 ? size : WideTextBytes(text));
        }
        case Conversion::StringObject:
            return WriteStringObject(object, key, name, data);
        case Conversion::Serialized:
            return WriteSerializedObject(&state->lastWinError, key, name,
                                         static_cast<Object>(const_cast<void*>(data)));
        case Conversion::Buffer:
            return WriteBufferObject(&state->lastWinError, key, name,
                                     static_cast<const ScratchBuffer*>(data));
        default:
            break;
    }
    if (!SizeAccepted(row, size)) {
        return ERR_BAD_PARAMETER;
    }
    // Bytes the size promises must be there to read.
    if (data == nullptr && size != 0) {
        return ERR_BAD_PARAMETER;
    }

    LONG result;
    if (IsDwordRow(row.conversion)) {
        const uint32_t dword = DwordOf(row.conversion, data, size);
        result = RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword),
                                sizeof(dword));
    } else if (row.conversion == Conversion::AnsiText) {
        const auto* text = static_cast<const char*>(data);
        const uint32_t bytes = size != 0 ? size : static_cast<uint32_t>(lstrlenA(text));
        result = RegSetValueExA(key, name, 0, REG_SZ, static_cast<const BYTE*>(data), bytes);
    } else {
        result = RegSetValueExA(key, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size);
    }
    return StoreResult(state->lastWinError, result);
}

}  // namespace win32_reg
