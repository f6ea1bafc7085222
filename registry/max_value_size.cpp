#include <cstring>

#include "frame/platform.h"
#include "registry/methods.h"

namespace win32_reg {

namespace {

// Largest value the 9x family's registry stores; the NT family sets no limit.
constexpr uint32_t MAX_VALUE_SIZE_9X = 16300;
constexpr uint32_t MAX_VALUE_SIZE_NT = 0xFFFFFFFFu;

}  // namespace

Status GetMaxValueSize(Object, uint32_t* outCount, uint32_t, void* buffer, uint32_t bufferSize) {
    if (outCount != nullptr) {
        *outCount = sizeof(uint32_t);
    }
    if (buffer == nullptr) {
        return 0;
    }
    if (bufferSize < sizeof(uint32_t)) {
        if (outCount != nullptr) {
            *outCount = 0;
        }
        return ERR_BUFFER_TOO_SMALL;
    }
    const uint32_t size = IsVersion9x(GetVersion()) ? MAX_VALUE_SIZE_9X : MAX_VALUE_SIZE_NT;
    std::memcpy(buffer, &size, sizeof(size));
    return 0;
}

}  // namespace win32_reg
