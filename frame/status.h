// Status codes of the module, as the host and its clients read them.
#pragma once

#include <cstdint>

#include "frame/host/object.h"

namespace win32_reg {

using tessel::Status;

// Takes the bits unsigned because a code with the top bit set is beyond a signed 32-bit status;
// the cast makes it negative, 0x80000040 becoming -2147483584.
constexpr Status StatusOf(uint32_t bits) {
    return static_cast<Status>(bits);
}

constexpr Status ERR_UNEXPECTED = StatusOf(0x80000040);
constexpr Status ERR_NO_MEMORY = StatusOf(0x80000041);
constexpr Status ERR_NOT_IMPLEMENTED = StatusOf(0x80000042);
constexpr Status ERR_BUFFER_TOO_SMALL = StatusOf(0x80000044);
constexpr Status ERR_ACCESS_DENIED = StatusOf(0x80000045);
constexpr Status ERR_BAD_PARAMETER = StatusOf(0x80000046);
constexpr Status ERR_TYPE_MISMATCH = StatusOf(0x800000c0);
constexpr Status ERR_READ_ONLY = StatusOf(0x800000c1);
constexpr Status ERR_KEY_NOT_FOUND = StatusOf(0x8000d002);
constexpr Status ERR_INDEX_OUT_OF_RANGE = StatusOf(0x8000d004);
constexpr Status ERR_KEY_NOT_OPEN = StatusOf(0x8000d006);
constexpr Status ERR_ROOT_UNRESOLVED = StatusOf(0x90006007);
// The top bit is clear, so this is the positive 53249: Failed returns false for it, yet a test for
// 0 alone would miss this success.
constexpr Status WARN_KEY_CREATED = StatusOf(0x0000d001);

constexpr bool Failed(Status status) {
    return status < 0;
}

}  // namespace win32_reg
