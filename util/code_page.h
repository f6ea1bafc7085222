// Text between UTF-16 and the process's ANSI code page, converted as the ANSI registry
// functions convert it (CP_ACP; the C runtime's locale takes no part). Each function returns
// a Windows code: 0, or the reason nothing usable came out.
#pragma once

#include <windows.h>

#include <cstdint>

namespace win32_reg {

// The exact ANSI form of `count` UTF-16 units into `out` (null: only measured): *bytes
// receives its byte count; no terminator is added. A character with no exact form in the code
// page gives ERROR_NO_UNICODE_TRANSLATION: neither a best-fit look-alike nor the default
// character is ever handed out, so the form names, converted back, the same text. An `out`
// of fewer bytes than the form gets ERROR_INSUFFICIENT_BUFFER and may hold part of it: a
// caller that must not see a part measures first.
LONG ExactAnsi(const wchar_t* wide, uint32_t count, char* out, uint32_t capacity, uint32_t* bytes);

// The UTF-16 form of `count` ANSI bytes, as the ANSI registry functions take them (bytes
// invalid in the code page become what they make of them). *units receives the count; an
// `out` of fewer units gets ERROR_INSUFFICIENT_BUFFER.
LONG WideFromAnsi(const char* ansi, uint32_t count, wchar_t* out, uint32_t capacity,
                  uint32_t* units);

// UTF-8 converts every character; a lone surrogate is all it cannot hold.
bool AnsiIsUtf8();

}  // namespace win32_reg
