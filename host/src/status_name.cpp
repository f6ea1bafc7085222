#include "tessel/status_name.h"

#include <cstdio>

#include "frame/status.h"

namespace tessel {

std::string_view StatusName(Status status) {
    using namespace win32_reg;
    struct Named {
        Status status;
        std::string_view name;
    };
    static constexpr Named names[] = {
        {ERR_UNEXPECTED, "ERR_UNEXPECTED"},
        {ERR_NO_MEMORY, "ERR_NO_MEMORY"},
        {ERR_NOT_IMPLEMENTED, "ERR_NOT_IMPLEMENTED"},
        {ERR_BUFFER_TOO_SMALL, "ERR_BUFFER_TOO_SMALL"},
        {ERR_ACCESS_DENIED, "ERR_ACCESS_DENIED"},
        {ERR_BAD_PARAMETER, "ERR_BAD_PARAMETER"},
        {ERR_TYPE_MISMATCH, "ERR_TYPE_MISMATCH"},
        {ERR_READ_ONLY, "ERR_READ_ONLY"},
        {ERR_KEY_NOT_FOUND, "ERR_KEY_NOT_FOUND"},
        {ERR_INDEX_OUT_OF_RANGE, "ERR_INDEX_OUT_OF_RANGE"},
        {ERR_KEY_NOT_OPEN, "ERR_KEY_NOT_OPEN"},
        {ERR_ROOT_UNRESOLVED, "ERR_ROOT_UNRESOLVED"},
        {WARN_KEY_CREATED, "WARN_KEY_CREATED"},
    };
    for (const Named& named : names) {
        if (named.status == status) {
            return named.name;
        }
    }
    return {};
}

std::string StatusCode(Status status, HexDigits digits) {
    char code[16];
    std::snprintf(code, sizeof code, digits == HexDigits::Upper ? "0x%08X" : "0x%08x",
                  static_cast<unsigned>(status));
    return code;
}

}  // namespace tessel
