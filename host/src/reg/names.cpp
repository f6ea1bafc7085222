#include "tessel/reg/names.h"

#include <algorithm>

#include "call_support.h"
#include "frame/status.h"
#include "registry/interface.h"
#include "tessel/client/registry_object.h"

namespace tessel::reg {

using win32_reg::ERR_BUFFER_TOO_SMALL;
using win32_reg::Failed;

// The longest name the registry holds, 32767 UTF-16 units, in the ANSI code page's longest
// form (3 bytes a unit in UTF-8), and its zero. The module's enumerators hand a name of any
// length to a buffer that holds it, but report no size beyond the buffer's.
constexpr uint32_t LONGEST_NAME_BYTES = 3 * 32767 + 1;

NameRange::iterator NameRange::begin() {
    if (object_ == nullptr || error_) {
        return end();
    }
    Status status = kind_ == Kind::SubKeys ? object_->GetKeyCount(&count_, key_)
                                           : object_->GetValueCount(&count_, key_);
    if (Failed(status)) {
        error_ = ErrorOf(*object_, status);
        return end();
    }
    // Room for the longest name the module reads and its zero, so that a name costs no size
    // query (which would cost a value name a second walk).
    auto [maxStatus, maxName] = object_->MaxNameLen();
    buffer_.assign((Failed(maxStatus) || maxName == 0 ? win32_reg::MAX_NAME_LEN : maxName) + 1,
                   '\0');
    index_ = 0;
    return count_ != 0 && ReadAt(0) ? iterator(this) : end();
}

bool NameRange::Next() {
    return ++index_ < count_ && ReadAt(index_);
}

bool NameRange::ReadAt(uint32_t index) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto capacity = static_cast<uint32_t>(buffer_.size());
        uint32_t size = 0;
        buffer_[0] = '\0';
        Status status =
            kind_ == Kind::SubKeys
                ? object_->GetKeyNameByIndex(&size, key_, index, buffer_.data(), capacity)
                : object_->GetValueNameByIndex(&size, key_, index, buffer_.data(), capacity);
        if (status == ERR_BUFFER_TOO_SMALL && capacity < LONGEST_NAME_BYTES && attempt == 0) {
            buffer_.assign(std::max(size, LONGEST_NAME_BYTES), '\0');
            continue;
        }
        if (Failed(status)) {
            error_ = ErrorOf(*object_, status);
            return false;
        }
        name_.assign(buffer_.c_str());
        return true;
    }
    return false;
}

}  // namespace tessel::reg
