#include "registry/enum_names.h"

#include "registry/entry_count.h"

namespace win32_reg {

namespace {

// Indexes up to this one are read without asking for the count first.
constexpr uint32_t LAST_UNCHECKED_INDEX = 10;

LONG EnumerateOne(Entries entries, HKEY key, uint32_t index, char* buffer, DWORD* length) {
    if (entries == Entries::SubKeys) {
        return RegEnumKeyExA(key, index, buffer, length, nullptr, nullptr, nullptr, nullptr);
    }
    return RegEnumValueA(key, index, buffer, length, nullptr, nullptr, nullptr, nullptr);
}

// An index above the unchecked range must be below the entry count.
Status CheckIndex(RegistryState* state, Entries entries, HKEY key, uint32_t index) {
    if (index <= LAST_UNCHECKED_INDEX) {
        return 0;
    }
    DWORD count = 0;
    LONG result = QueryEntryCount(key, entries, &count);
    state->lastWinError = result;
    if (result != ERROR_SUCCESS) {
        return MapWinError(static_cast<uint32_t>(result));
    }
    return index < count ? 0 : ERR_INDEX_OUT_OF_RANGE;
}

// Steps over the entries below `index`. Their names are not wanted, so a name too long for
// the walk's buffer does not stop it: only the entry asked for can be too long.
Status Walk(RegistryState* state, Entries entries, HKEY key, uint32_t index) {
    char name[ENUM_NAME_CAPACITY];
    for (uint32_t i = 0; i < index; ++i) {
        DWORD length = ENUM_NAME_CAPACITY;
        LONG result = EnumerateOne(entries, key, i, name, &length);
        state->lastWinError = result;
        if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) {
            return MapWinError(static_cast<uint32_t>(result));
        }
    }
    return 0;
}

Status EnumName(RegistryState* state, Entries entries, HKEY key, uint32_t index, char* buffer,
                uint32_t bufferSize, uint32_t* outSize) {
    if (outSize != nullptr) {
        *outSize = 0;
    }
    Status status = CheckIndex(state, entries, key, index);
    if (Failed(status)) {
        return status;
    }
    const bool cached = entries == Entries::SubKeys && key == state->lastEnumKey &&
                        index == state->lastEnumIndex + 1;
    if (!cached) {
        status = Walk(state, entries, key, index);
        if (Failed(status)) {
            return status;
        }
    }

    char own[ENUM_NAME_CAPACITY];
    if (buffer == nullptr) {
        buffer = own;
        bufferSize = ENUM_NAME_CAPACITY;
    }
    // A zero-sized buffer has no first byte to clear.
    if (entries == Entries::SubKeys && bufferSize > 0) {
        buffer[0] = '\0';
    }
    DWORD ownLength = 0;
    DWORD* length = outSize != nullptr ? reinterpret_cast<DWORD*>(outSize) : &ownLength;
    *length = bufferSize;
    LONG result = EnumerateOne(entries, key, index, buffer, length);
    state->lastWinError = result;
    if (result != ERROR_SUCCESS) {
        return MapWinError(static_cast<uint32_t>(result));
    }
    *length += 1;
    if (entries == Entries::SubKeys) {
        state->lastEnumKey = key;
        state->lastEnumIndex = index;
    }
    return 0;
}

}  // namespace

Status EnumKeyName(RegistryState* state, HKEY key, uint32_t index, char* buffer,
                   uint32_t bufferSize, uint32_t* outSize) {
    return EnumName(state, Entries::SubKeys, key, index, buffer, bufferSize, outSize);
}

Status EnumValueName(RegistryState* state, HKEY key, uint32_t index, char* buffer,
                     uint32_t bufferSize, uint32_t* outSize) {
    return EnumName(state, Entries::Values, key, index, buffer, bufferSize, outSize);
}

}  // namespace win32_reg
