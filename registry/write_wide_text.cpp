// WriteWideText: UTF-16 text as REG_SZ. The NT family hands the text to the wide registry
// call as it is (with the placeholder on a WOW64 process); the 9x family converts it to ANSI.
#include "frame/host/system.h"
#include "frame/module_state.h"
#include "frame/platform.h"
#include "registry/value_write.h"
#include "registry/wide_name.h"
#include "util/code_page.h"
#include "util/heap_or_inline.h"

namespace win32_reg {

namespace {

// The ANSI buffer of the 9x family: five bytes a character, the terminator included; up to
// 100 bytes inline.
constexpr uint32_t ANSI_BYTES_PER_CHAR = 5;
constexpr uint32_t ANSI_INLINE_BYTES = 100;

Status WriteWideNt(Object object, HKEY key, const char* name, const wchar_t* text, uint32_t size) {
    WideName wideName(object);
    Status status = wideName.Convert(name);
    if (Failed(status)) {
        return status;
    }
    const wchar_t* source = text;
    if (isWow64Process) {
        status = ReplaceProgramFiles(object, &source, size);
        if (Failed(status)) {
            return status;
        }
    }
    LONG result =
        RegSetValueExW(key, wideName.get(), 0, REG_SZ, reinterpret_cast<const BYTE*>(source), size);
    if (source != text) {
        tessel::SysMemFree(object, const_cast<wchar_t*>(source));
    }
    return StoreResult(StateOf(object)->lastWinError, result);
}

// The text ends at its first zero character or, without one, after size / 2 characters;
// the stored text always carries its terminating zero. Text with a character that the code
// page holds no exact form of is refused, with nothing written: a best fit would store other
// text than the caller's.
Status WriteWide9x(Object object, HKEY key, const char* name, const wchar_t* text, uint32_t size) {
    int32_t& lastWinError = StateOf(object)->lastWinError;
    const uint32_t limit = size / 2;
    uint32_t length = 0;
    while (length < limit && text[length] != L'\0') {
        ++length;
    }
    // Five bytes a character hold its form in any code page, and the terminator.
    const uint64_t room = uint64_t{ANSI_BYTES_PER_CHAR} * (uint64_t{length} + 1);
    if (room > UINT32_MAX) {
        return ERR_NO_MEMORY;
    }
    HeapOrInline<char, ANSI_INLINE_BYTES> ansi(object);
    Status status = ansi.Reserve(static_cast<uint32_t>(room));
    if (Failed(status)) {
        return status;
    }
    uint32_t bytes = 0;
    status = StoreResult(
        lastWinError, ExactAnsi(text, length, ansi.get(), static_cast<uint32_t>(room) - 1, &bytes));
    if (Failed(status)) {
        return status;
    }
    ansi.get()[bytes] = '\0';
    return StoreResult(
        lastWinError,
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(ansi.get()), bytes + 1));
}

}  // namespace

Status WriteEmptyString(int32_t* lastWinError, HKEY key, const char* name) {
    static const BYTE empty[1] = {0};
    return StoreResult(*lastWinError, RegSetValueExA(key, name, 0, REG_SZ, empty, sizeof(empty)));
}

Status WriteWideText(Object object, HKEY key, const char* name, const wchar_t* text,
                     uint32_t size) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    // A size below one character holds no first character to look at: the text is empty.
    if (text == nullptr || size < sizeof(wchar_t) || text[0] == L'\0') {
        return WriteEmptyString(&state->lastWinError, key, name);
    }
    if (GetOsFamily() == OS_FAMILY_NT) {
        return WriteWideNt(object, key, name, text, size);
    }
    return WriteWide9x(object, key, name, text, size);
}

}  // namespace win32_reg
