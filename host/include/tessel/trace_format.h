// The trace formatter: printf-style formats plus "%terr" for a status.
#pragma once

#include <cstdarg>
#include <string>

namespace tessel {

// Formats like printf with flags (- + space # 0), width and precision (digits or *), length
// modifiers hh h l ll j z t I I32 I64 and the conversions d i u x X o c s p %. "%ls" and
// "%S" take UTF-16 text. "l" is 32 bits, as on Windows. "%p" prints 16 upper-case hex
// digits. A null "%s" prints "(null)".
//
// "%terr" takes one 32-bit status and prints its name and value, "ERR_KEY_NOT_FOUND
// (0x8000d002)", or the value alone, "(0x12345678)", for a code without a name.
//
// An unknown conversion (and "%n") is copied to the output as written and takes no argument.
std::string FormatTrace(const char* format, va_list args);

}  // namespace tessel
