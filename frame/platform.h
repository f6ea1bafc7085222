// What the module learns about the platform: the OS family, and the probing done at load.
#pragma once

#include <cstdint>

namespace win32_reg {

constexpr int32_t OS_FAMILY_NT = 1;
constexpr int32_t OS_FAMILY_9X = 2;

// The family from GetVersion, asked once per module life.
int32_t GetOsFamily();

// True when GetVersion's answer has the high bit of the 9x family.
bool IsVersion9x(uint32_t version);

// At load: the native key query, the WOW64 state and whether the view bits may be used.
void ProbePlatform();

}  // namespace win32_reg
