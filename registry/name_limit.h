// The longest name the registry holds. Its names are counted strings with a 16-bit byte
// count of UTF-16, so no key path or value name has more than 32767 UTF-16 units. The ANSI
// registry functions do not refuse a longer name: where they count its length in bytes in 16
// bits, a name of 65536 bytes or more is cut to its length modulo 65536 and names some other
// key or value. Names from callers are therefore measured first, in bytes: one byte makes at
// least one unit, so a name of more than 32767 bytes is one the registry may not hold (in a
// multi-byte code page some such names fit; they are refused all the same).
#pragma once

#include <cstddef>
#include <cstring>

namespace win32_reg {

constexpr size_t MAX_REGISTRY_NAME = 32767;

// True for a name of more than MAX_REGISTRY_NAME bytes; null is no name, not a long one.
inline bool NameTooLong(const char* name) {
    return name != nullptr && strnlen(name, MAX_REGISTRY_NAME + 1) > MAX_REGISTRY_NAME;
}

}  // namespace win32_reg
