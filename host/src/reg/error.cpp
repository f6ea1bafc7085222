#include "tessel/reg/error.h"

#include "frame/status.h"
#include "tessel/status_name.h"

namespace tessel::reg {

std::string_view Error::Name() const {
    return StatusName(status);
}

bool Error::KeyNotFound() const {
    return status == win32_reg::ERR_KEY_NOT_FOUND && !valueMissing;
}

bool Error::ValueNotFound() const {
    return status == win32_reg::ERR_KEY_NOT_FOUND && valueMissing;
}

std::string Error::Code() const {
    return StatusCode(status, HexDigits::Upper);
}

std::string Error::Message() const {
    const std::string code = Code();
    std::string_view name = Name();
    std::string text = name.empty() ? std::string(code) : std::string(name) + " (" + code + ")";
    return text + ", Windows error " + std::to_string(winError);
}

}  // namespace tessel::reg
