// GetKeyName: a key's own name, the last component of its path, from the native key query.
// GetKeyNameByIndex: the name of a sub-key by its index.
#include <cstdlib>

#include "frame/host/system.h"
#include "frame/module_state.h"
#include "registry/enum_names.h"

namespace win32_reg {

namespace {

constexpr int KEY_BASIC_INFORMATION_CLASS = 0;
constexpr uint32_t QUERY_BLOCK_SIZE = 1024;

// The head of KEY_BASIC_INFORMATION; the name follows it, in UTF-16 and not terminated.
struct KeyBasicInformation {
    LARGE_INTEGER lastWriteTime;
    ULONG titleIndex;
    ULONG nameLength;  // bytes
    WCHAR name[1];
};

constexpr uint32_t NAME_OFFSET = offsetof(KeyBasicInformation, name);
// Room for the name's characters and the zero the conversion needs after them.
constexpr uint32_t MAX_NAME_BYTES = QUERY_BLOCK_SIZE - NAME_OFFSET - sizeof(WCHAR);

void SetSize(uint32_t* outSize, uint32_t size) {
    if (outSize != nullptr) {
        *outSize = size;
    }
}

// Converts the queried name into the caller's buffer, which holds at least nameLength bytes.
Status WriteName(RegistryState* state, KeyBasicInformation* info, char* buffer, uint32_t bufferSize,
                 uint32_t* size) {
    const uint32_t characters = info->nameLength / sizeof(WCHAR);
    if (characters == 0) {
        buffer[0] = '\0';
        *size = 0;
        return 0;
    }
    info->name[characters] = L'\0';
    const size_t written = std::wcstombs(buffer, info->name, bufferSize);
    if (written == static_cast<size_t>(-1) || written == 0) {
        state->lastWinError = static_cast<int32_t>(GetLastError());
        return ERR_UNEXPECTED;
    }
    *size = static_cast<uint32_t>(written);
    return 0;
}

Status QueryKeyName(Object object, HKEY key, char* buffer, uint32_t bufferSize, uint32_t* size) {
    void* block = nullptr;
    Status status = tessel::SysMemAlloc(object, &block, QUERY_BLOCK_SIZE);
    if (block == nullptr) {
        return Failed(status) ? status : ERR_NO_MEMORY;
    }
    auto* info = static_cast<KeyBasicInformation*>(block);
    ULONG resultLength = 0;
    LONG result =
        queryKeyFunction(key, KEY_BASIC_INFORMATION_CLASS, info, QUERY_BLOCK_SIZE, &resultLength);
    if (result != 0 || info->nameLength > MAX_NAME_BYTES) {
        status = ERR_UNEXPECTED;
    } else if (buffer == nullptr) {
        *size = info->nameLength;
        status = 0;
    } else if (bufferSize == 0) {
        status = ERR_BAD_PARAMETER;
    } else if (bufferSize < info->nameLength) {
        status = ERR_BUFFER_TOO_SMALL;
    } else {
        status = WriteName(StateOf(object), info, buffer, bufferSize, size);
    }
    tessel::SysMemFree(object, block);
    return status;
}

}  // namespace

Status GetKeyName(Object object, uint32_t* outSize, HKEY key, char* buffer, uint32_t bufferSize,
                  uint32_t reserved) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    uint32_t size = 0;
    Status status = 0;
    if (queryKeyFunction == nullptr) {
        status = ERR_NOT_IMPLEMENTED;
    } else if (reserved != 0) {
        status = ERR_BAD_PARAMETER;
    } else {
        status = ResolveKey(state, &key);
        if (!Failed(status)) {
            status = QueryKeyName(object, key, buffer, bufferSize, &size);
        }
    }
    SetSize(outSize, Failed(status) ? 0 : size);
    return status;
}

Status GetKeyNameByIndex(Object object, uint32_t* outSize, HKEY key, uint32_t index, char* buffer,
                         uint32_t bufferSize, uint32_t reserved) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    uint32_t size = 0;
    Status status = ERR_NOT_IMPLEMENTED;
    if (reserved == 0) {
        status = ResolveKey(state, &key);
        if (!Failed(status)) {
            status = EnumKeyName(state, key, index, buffer, bufferSize, &size);
        }
    }
    SetSize(outSize, size);
    return status;
}

}  // namespace win32_reg
