// Text read in ANSI form as the registry holds it. The ANSI registry functions convert text
// with a best fit of the code page ("?" or a look-alike for what it lacks), which a caller
// cannot tell from the text itself; the value is therefore read once more in UTF-16 and its
// exact ANSI form takes the place of what the first read delivered.
#include <cstring>

#include "frame/platform.h"
#include "registry/value_read.h"
#include "registry/wide_name.h"
#include "util/code_page.h"
#include "util/heap_or_inline.h"

namespace win32_reg {

namespace {

// Values of up to 256 UTF-16 units are read on the stack.
constexpr uint32_t INLINE_WIDE_BYTES = 512;

// U+FFFD in UTF-8: what stands in for a lone surrogate, which UTF-8 cannot hold.
constexpr char REPLACEMENT_UTF8[] = "\xEF\xBF\xBD";

bool HoldsReplacement(const uint8_t* text, uint32_t size) {
    const uint32_t n = sizeof(REPLACEMENT_UTF8) - 1;
    for (uint32_t i = 0; i + n <= size; ++i) {
        if (std::memcmp(text + i, REPLACEMENT_UTF8, n) == 0) {
            return true;
        }
    }
    return false;
}

Status ReadExactly(Object object, HKEY key, const char* name, DWORD& storedType, uint8_t* target,
                   uint32_t capacity, uint32_t& size) {
    int32_t& lastWinError = StateOf(object)->lastWinError;
    const uint32_t ansiSize = size;
    size = 0;
    WideName wideName(object);
    Status status = wideName.Convert(name);
    if (Failed(status)) {
        return status;
    }
    // The UTF-16 form needs at most two bytes an ANSI byte, and the terminator.
    HeapOrInline<uint8_t, INLINE_WIDE_BYTES> wide(object);
    const uint64_t wanted = 2 * uint64_t{ansiSize} + 2;
    status = wide.Reserve(wanted > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(wanted));
    if (Failed(status)) {
        return status;
    }
    DWORD type = REG_NONE;
    DWORD length = wide.capacity();
    LONG result = RegQueryValueExW(key, wideName.get(), nullptr, &type, wide.get(), &length);
    if (result == ERROR_MORE_DATA) {
        // It grew since the first read.
        status = wide.Reserve(length);
        if (Failed(status)) {
            return status;
        }
        length = wide.capacity();
        result = RegQueryValueExW(key, wideName.get(), nullptr, &type, wide.get(), &length);
    }
    status = StoreResult(lastWinError, result);
    if (Failed(status)) {
        return status;
    }
    storedType = type;
    if (!IsAnsiConverted(type)) {
        // It is no text any more: its bytes are the same in either form.
        size = length;
        if (length > capacity) {
            return StoreResult(lastWinError, ERROR_MORE_DATA);
        }
        std::memcpy(target, wide.get(), length);
        return 0;
    }
    const auto* text = reinterpret_cast<const wchar_t*>(wide.get());
    const uint32_t units = length / sizeof(wchar_t);
    uint32_t bytes = 0;
    status = StoreResult(lastWinError, ExactAnsi(text, units, nullptr, 0, &bytes));
    if (Failed(status)) {
        return status;
    }
    size = bytes;
    if (bytes > capacity) {
        return StoreResult(lastWinError, ERROR_MORE_DATA);
    }
    return StoreResult(lastWinError,
                       ExactAnsi(text, units, reinterpret_cast<char*>(target), capacity, &bytes));
}

}  // namespace

bool IsAnsiConverted(DWORD registryType) {
    return IsTextType(registryType) || registryType == REG_MULTI_SZ;
}

bool NeedsExactText(DWORD storedType, const uint8_t* text, uint32_t size) {
    if (!IsAnsiConverted(storedType) || text == nullptr || size == 0 ||
        GetOsFamily() != OS_FAMILY_NT) {
        return false;
    }
    return !AnsiIsUtf8() || HoldsReplacement(text, size);
}

Status ReplaceWithExactText(Object object, HKEY key, const char* name, DWORD& storedType,
                            uint8_t* target, uint32_t capacity, uint32_t& size) {
    const uint32_t ansiSize = size;
    uint32_t exactSize = size;
    Status status = ReadExactly(object, key, name, storedType, target, capacity, exactSize);
    if (Failed(status)) {
        // Whatever stopped the second read, the best fit the first one delivered is not
        // handed out.
        std::memset(target, 0, ansiSize < capacity ? ansiSize : capacity);
        if (status != ERR_BUFFER_TOO_SMALL) {
            exactSize = 0;
        }
    }
    size = exactSize;
    return status;
}

}  // namespace win32_reg
