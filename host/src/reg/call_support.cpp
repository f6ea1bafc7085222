#include "call_support.h"

#include "frame/status.h"

namespace tessel::reg {

std::optional<std::string> CText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(text);
}

Error Refused(Status status) {
    return Error{status, 0};
}

Error ErrorOf(const RegistryObject& object, Status status) {
    auto [errorStatus, winError] = object.LastWinError();
    // A code that cannot be read becomes 0.
    return Error{status, win32_reg::Failed(errorStatus) ? 0u : winError};
}

Error ValueErrorOf(const RegistryObject& object, Status status) {
    Error error = ErrorOf(object, status);
    error.valueMissing = status == win32_reg::ERR_KEY_NOT_FOUND;
    return error;
}

}  // namespace tessel::reg
