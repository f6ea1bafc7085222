// Value: the bytes of one value as the module read them, with the host type id it reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessel::reg {

struct Value {
    // The reported id (win32_reg::value_type): 4 for REG_DWORD, 5 for REG_QWORD, 9 or 10 for
    // REG_SZ and REG_EXPAND_SZ (by the form asked for), 48 for REG_BINARY. For any other
    // registry type the module reports no id of its own: the requested id comes back.
    uint32_t typeId = 0;
    // The size the module reported: the stored bytes (1 for an empty ANSI text, 2 for an empty
    // wide text).
    uint32_t size = 0;
    std::vector<std::byte> bytes;  // size bytes
};

}  // namespace tessel::reg
