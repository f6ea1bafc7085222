// Key: deleting values and trees, copying trees.
#include "call_support.h"
#include "frame/status.h"
#include "tessel/client/registry_object.h"
#include "tessel/reg/key.h"

namespace tessel::reg {

using win32_reg::ERR_BAD_PARAMETER;
using win32_reg::Failed;

Result<void> Key::DeleteValue(std::string_view name) const {
    std::optional<std::string> text = CText(name);
    if (object_ == nullptr || !text) {
        return Refused(ERR_BAD_PARAMETER);
    }
    Status status = object_->DeleteValue(key_, text->c_str());
    if (Failed(status)) {
        return ValueErrorOf(*object_, status);
    }
    return {};
}

Result<void> Key::DeleteKey(std::string_view name) const {
    std::optional<std::string> text = CText(name);
    if (object_ == nullptr || !text) {
        return Refused(ERR_BAD_PARAMETER);
    }
    Status status = object_->DeleteKey(key_, text->c_str());
    if (Failed(status)) {
        return ErrorOf(*object_, status);
    }
    return {};
}

Result<void> Key::CopyTo(const Key& destination) const {
    if (object_ == nullptr || destination.object_ == nullptr) {
        return Refused(ERR_BAD_PARAMETER);
    }
    // The destination's Windows code is that of its last call, which may come before the copy:
    // one call on the destination key first, so that a copy that fails before it reaches the
    // destination does not report an older code of it.
    uint32_t count = 0;
    Status status = destination.object_->GetKeyCount(&count, destination.key_);
    if (Failed(status)) {
        return ErrorOf(*destination.object_, status);
    }
    status = object_->CopyKey(key_, destination.object_->get(), destination.key_);
    if (Failed(status)) {
        // Each side keeps the Windows code of its own last registry call: the source's when
        // its read failed, else the destination's.
        Error error = ErrorOf(*object_, status);
        if (error.winError == 0) {
            error = ErrorOf(*destination.object_, status);
        }
        return error;
    }
    return {};
}

}  // namespace tessel::reg
