#include "registry/enum_names.h"

#include <algorithm>

#include "frame/platform.h"
#include "registry/entry_count.h"
#include "registry/name_limit.h"
#include "registry/store_result.h"
#include "util/code_page.h"
#include "util/heap_or_inline.h"
#include "frame/win_error.h"

namespace win32_reg {

namespace {

// Indexes up to this one are read without asking for the count first.
constexpr uint32_t LAST_UNCHECKED_INDEX = 10;

// The longest name the registry holds, in UTF-16 units with the terminator.
constexpr uint32_t NAME_UNITS = MAX_REGISTRY_NAME + 1;

LONG EnumerateAnsi(Entries entries, HKEY key, uint32_t index, char* buffer, DWORD* length) {
    if (entries == Entries::SubKeys) {
        return RegEnumKeyExA(key, index, buffer, length, nullptr, nullptr, nullptr, nullptr);
    }
    return RegEnumValueA(key, index, buffer, length, nullptr, nullptr, nullptr, nullptr);
}

LONG EnumerateWide(Entries entries, HKEY key, uint32_t index, wchar_t* buffer, DWORD* length) {
    if (entries == Entries::SubKeys) {
        return RegEnumKeyExW(key, index, buffer, length, nullptr, nullptr, nullptr, nullptr);
    }
    return RegEnumValueW(key, index, buffer, length, nullptr, nullptr, nullptr, nullptr);
}

// The final call on the NT family: the name in UTF-16, then its exact ANSI form into the
// caller's buffer of *length bytes. A name whose ANSI form needs more leaves *length alone
// and gives ERROR_MORE_DATA, as the ANSI function does; the buffer is written only with a
// whole name and its zero.
LONG EnumerateExact(Object object, Entries entries, HKEY key, uint32_t index, char* buffer,
                    DWORD* length) {
    const uint32_t capacity = *length;
    // Every ANSI form has at least one byte a UTF-16 unit, so a name that fits the caller's
    // bytes fits as many units.
    const uint32_t units = std::min(capacity, NAME_UNITS);
    HeapOrInline<wchar_t, NAME_BUFFER_SIZE> wide(object);
    if (Failed(wide.Reserve(units))) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    DWORD wideLength = units;
    LONG result = EnumerateWide(entries, key, index, wide.get(), &wideLength);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    uint32_t bytes = 0;
    result = ExactAnsi(wide.get(), wideLength, nullptr, 0, &bytes);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    if (bytes >= capacity) {
        return ERROR_MORE_DATA;
    }
    result = ExactAnsi(wide.get(), wideLength, buffer, capacity - 1, &bytes);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    buffer[bytes] = '\0';
    *length = bytes;
    return ERROR_SUCCESS;
}

// An index above the unchecked range must be below the entry count.
Status CheckIndex(RegistryState* state, Entries entries, HKEY key, uint32_t index) {
    if (index <= LAST_UNCHECKED_INDEX) {
        return 0;
    }
    DWORD count = 0;
    Status status = StoreResult(state->lastWinError, QueryEntryCount(key, entries, &count));
    if (Failed(status)) {
        return status;
    }
    return index < count ? 0 : ERR_INDEX_OUT_OF_RANGE;
}

// Steps over the entries below `index`. Their names are not wanted, so a name too long for
// the walk's buffer, or one without an exact ANSI form, does not stop it: only the entry
// asked for is handed out.
Status Walk(RegistryState* state, Entries entries, HKEY key, uint32_t index) {
    char name[ENUM_NAME_CAPACITY];
    for (uint32_t i = 0; i < index; ++i) {
        DWORD length = ENUM_NAME_CAPACITY;
        LONG result = EnumerateAnsi(entries, key, i, name, &length);
        state->lastWinError = result;
        if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) {
            return MapWinError(static_cast<uint32_t>(result));
        }
    }
    return 0;
}

Status EnumName(Object object, Entries entries, HKEY key, uint32_t index, char* buffer,
                uint32_t bufferSize, uint32_t* outSize) {
    RegistryState* state = StateOf(object);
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
    // The 9x family's registry is ANSI itself: its names are what it hands out.
    const LONG result = GetOsFamily() == OS_FAMILY_NT
                            ? EnumerateExact(object, entries, key, index, buffer, length)
                            : EnumerateAnsi(entries, key, index, buffer, length);
    status = StoreResult(state->lastWinError, result);
    if (Failed(status)) {
        return status;
    }
    *length += 1;
    if (entries == Entries::SubKeys) {
        state->lastEnumKey = key;
        state->lastEnumIndex = index;
    }
    return 0;
}

}  // namespace

Status EnumKeyName(Object object, HKEY key, uint32_t index, char* buffer, uint32_t bufferSize,
                   uint32_t* outSize) {
    return EnumName(object, Entries::SubKeys, key, index, buffer, bufferSize, outSize);
}

Status EnumValueName(Object object, HKEY key, uint32_t index, char* buffer, uint32_t bufferSize,
                     uint32_t* outSize) {
    return EnumName(object, Entries::Values, key, index, buffer, bufferSize, outSize);
}

}  // namespace win32_reg
