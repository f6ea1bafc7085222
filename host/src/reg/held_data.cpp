#include "held_data.h"

#include <cstring>
#include <string>

#include "call_support.h"
#include "frame/status.h"
#include "registry/interface.h"

namespace tessel::reg {

namespace vt = win32_reg::value_type;
using win32_reg::ERR_BAD_PARAMETER;
using win32_reg::ERR_NO_MEMORY;

Result<void> HeldData::Prepare(Host& host, uint32_t typeId, std::span<const std::byte> data) {
    if (data.size() > UINT32_MAX - 2) {
        return Refused(ERR_BAD_PARAMETER);
    }
    const auto size = static_cast<uint32_t>(data.size());
    switch (typeId) {
        case vt::StringObject: {
            std::u16string text(size / 2, u'\0');
            std::memcpy(text.data(), data.data(), text.size() * 2);
            object_ = tessel::HostObject(host, host.CreateString(text));
            if (!object_) {
                return Refused(ERR_NO_MEMORY);
            }
            handle_ = object_.get();
            data_ = &handle_;  // the text record's first word: the string object
            size_ = static_cast<uint32_t>((text.size() + 1) * 2);
            return {};
        }
        case vt::Serialized:
            object_ = tessel::HostObject(host, host.CreateSample(data));
            if (!object_) {
                return Refused(ERR_NO_MEMORY);
            }
            data_ = object_.get();  // the object itself, not a pointer to its handle
            size_ = size;
            return {};
        case vt::Buffer:
            buffer_.emplace(host.root());
            if (size != 0) {
                uint8_t* storage = buffer_->EnsureSize(size);
                if (storage == nullptr) {
                    return Refused(ERR_NO_MEMORY);
                }
                std::memcpy(storage, data.data(), size);
            }
            buffer_->get()->size = size;
            data_ = buffer_->get();
            size_ = size;
            return {};
        default: {
            // An empty block still gets a valid pointer.
            static constexpr std::byte nothing{0};
            data_ = data.empty() ? &nothing : data.data();
            size_ = size;
            return {};
        }
    }
}

}  // namespace tessel::reg
