// ReadWideText: a text value as UTF-16. The NT family reads it with the wide registry
// function; the 9x family reads the ANSI form and converts it.
#include "frame/platform.h"
#include "registry/value_read.h"
#include "registry/wide_name.h"
#include "util/heap_or_inline.h"

namespace win32_reg {

namespace {

constexpr uint32_t WIDE_CHAR_BYTES = 2;
// The ANSI buffer of the 9x read holds this many bytes per wide character of the caller's
// buffer, room for any multi-byte form of the text.
constexpr uint64_t ANSI_BYTES_PER_CHAR = 5;

// The empty text: one zero character. A buffer without room for it is too small.
Status EmptyText(void* buffer, uint32_t capacity, uint32_t& size) {
    size = WIDE_CHAR_BYTES;
    if (buffer == nullptr) {
        return 0;
    }
    if (capacity < WIDE_CHAR_BYTES) {
        return ERR_BUFFER_TOO_SMALL;
    }
    static_cast<wchar_t*>(buffer)[0] = L'\0';
    return 0;
}

Status ReadNt(Object object, uint32_t& size, HKEY key, const char* name, DWORD& storedType,
              void* buffer, uint32_t capacity) {
    RegistryState* state = StateOf(object);
    WideName wideName(object);
    Status status = wideName.Convert(name);
    if (Failed(status)) {
        size = 0;
        return status;
    }
    DWORD length = capacity;
    status =
        StoreResult(state->lastWinError, RegQueryValueExW(key, wideName.get(), nullptr, &storedType,
                                                          static_cast<BYTE*>(buffer), &length));
    size = length;
    if (Failed(status)) {
        return status;
    }
    if (!IsTextType(storedType)) {
        return ERR_TYPE_MISMATCH;
    }
    if (size == 0) {
        return EmptyText(buffer, capacity, size);
    }
    return 0;
}

// Converts the ANSI text into the caller's buffer of `chars` characters. A text that does
// not fit is reported as too small, with the bytes its wide form needs.
Status Convert(RegistryState* state, const char* ansi, uint32_t ansiSize, void* buffer,
               uint32_t chars, uint32_t& size) {
    const int ansiBytes = static_cast<int>(ansiSize);
    int written = MultiByteToWideChar(CP_ACP, 0, ansi, ansiBytes, static_cast<wchar_t*>(buffer),
                                      static_cast<int>(chars));
    if (written > 0) {
        size = WIDE_CHAR_BYTES * static_cast<uint32_t>(written);
        return 0;
    }
    DWORD error = GetLastError();
    int needed = MultiByteToWideChar(CP_ACP, 0, ansi, ansiBytes, nullptr, 0);
    if (error == ERROR_INSUFFICIENT_BUFFER && needed > 0) {
        size = WIDE_CHAR_BYTES * static_cast<uint32_t>(needed);
        return ERR_BUFFER_TOO_SMALL;
    }
    state->lastWinError = static_cast<int32_t>(error);
    size = 0;
    return ERR_UNEXPECTED;
}

Status Read9x(Object object, uint32_t& size, HKEY key, const char* name, DWORD& storedType,
              void* buffer, uint32_t capacity) {
    RegistryState* state = StateOf(object);
    const uint32_t chars = capacity / WIDE_CHAR_BYTES;
    const uint64_t wanted = ANSI_BYTES_PER_CHAR * chars;
    DWORD ansiSize = wanted > UINT32_MAX ? UINT32_MAX : static_cast<DWORD>(wanted);
    HeapOrInline<char, 0> ansiBuffer(object);
    char* ansi = nullptr;
    if (buffer != nullptr) {
        // A block even for a capacity below one character: the registry must not take the
        // read for a size query.
        Status status = ansiBuffer.Reserve(ansiSize != 0 ? ansiSize : 1);
        if (Failed(status)) {
            return status;
        }
        ansi = ansiBuffer.get();
    }

    Status status = StoreResult(state->lastWinError,
                                RegQueryValueExA(key, name, nullptr, &storedType,
                                                 reinterpret_cast<BYTE*>(ansi), &ansiSize));
    if (status == ERR_BUFFER_TOO_SMALL) {
        // The wide form needs at most two bytes per ANSI byte.
        size = WIDE_CHAR_BYTES * ansiSize;
    } else if (Failed(status)) {
        size = capacity;
    } else if (!IsTextType(storedType)) {
        status = ERR_TYPE_MISMATCH;
    } else if (ansiSize == 0) {
        status = EmptyText(buffer, capacity, size);
    } else if (buffer == nullptr) {
        size = WIDE_CHAR_BYTES * ansiSize;
    } else {
        status = Convert(state, ansi, ansiSize, buffer, chars, size);
    }
    return status;
}

}  // namespace

Status ReadWideText(Object object, uint32_t& size, HKEY key, const char* name, DWORD& storedType,
                    void* buffer, uint32_t capacity) {
    if (name == nullptr) {
        return ERR_BAD_PARAMETER;
    }
    if (GetOsFamily() == OS_FAMILY_NT) {
        return ReadNt(object, size, key, name, storedType, buffer, capacity);
    }
    return Read9x(object, size, key, name, storedType, buffer, capacity);
}

}  // namespace win32_reg
