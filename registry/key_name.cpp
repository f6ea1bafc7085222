// GetKeyName: a key's own name, the last component of its path, from the native key query.
// GetKeyNameByIndex: the name of a sub-key by its index.
#include <algorithm>

#include "frame/host/system.h"
#include "frame/module_state.h"
#include "registry/enum_names.h"
#include "registry/store_result.h"
#include "util/code_page.h"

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
// The most name the block can hold.
constexpr uint32_t MAX_NAME_BYTES = QUERY_BLOCK_SIZE - NAME_OFFSET;

void SetSize(uint32_t* outSize, uint32_t size) {
    if (outSize != nullptr) {
        *outSize = size;
    }
}

// Sizes come from the name's exact ANSI form, which may take more bytes than the name's
// NameLength (two a character): a size query reports the larger of NameLength and the form
// with its terminating zero, and a buffer must hold both, so a name never arrives cut short
// or unterminated.
Status AnswerName(RegistryState* state, const KeyBasicInformation* info, char* buffer,
                  uint32_t bufferSize, uint32_t* size) {
    const uint32_t characters = info->nameLength / sizeof(WCHAR);
    if (characters == 0) {
        if (buffer == nullptr) {
            *size = 0;
            return 0;
        }
        if (bufferSize == 0) {
            return ERR_BAD_PARAMETER;
        }
        buffer[0] = '\0';
        *size = 0;
        return 0;
    }
    uint32_t bytes = 0;
    Status status =
        StoreResult(state->lastWinError, ExactAnsi(info->name, characters, nullptr, 0, &bytes));
    if (Failed(status)) {
        return status;
    }
    const uint32_t needed = std::max<uint32_t>(info->nameLength, bytes + 1);
    if (buffer == nullptr) {
        *size = needed;
        return 0;
    }
    if (bufferSize == 0) {
        return ERR_BAD_PARAMETER;
    }
    if (bufferSize < info->nameLength || bufferSize <= bytes) {
        return ERR_BUFFER_TOO_SMALL;
    }
    status = StoreResult(state->lastWinError,
                         ExactAnsi(info->name, characters, buffer, bufferSize - 1, &bytes));
    if (Failed(status)) {
        return status;
    }
    buffer[bytes] = '\0';
    *size = bytes;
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
    } else {
        status = AnswerName(StateOf(object), info, buffer, bufferSize, size);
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
            status = EnumKeyName(object, key, index, buffer, bufferSize, &size);
        }
    }
    SetSize(outSize, size);
    return status;
}

}  // namespace win32_reg
