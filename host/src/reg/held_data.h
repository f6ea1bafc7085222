// HeldData: what SetValue is handed for a type id, with the host objects that hold the data of
// ids 56, 57 and 58, made for one write and closed after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tessel/client/buffer_object.h"
#include "tessel/client/host_object.h"
#include "tessel/host.h"
#include "tessel/reg/result.h"

namespace tessel::reg {

// data() may point into the HeldData itself: it stays where it was made.
class HeldData {
  public:
    HeldData() = default;
    HeldData(const HeldData&) = delete;
    HeldData& operator=(const HeldData&) = delete;

    // data: the bytes of typeId; for 56 the text's UTF-16LE units (without a zero), for 57 the
    // sample's payload, for 58 the buffer's bytes. Fails with ERR_NO_MEMORY when an object
    // cannot be made, ERR_BAD_PARAMETER for data of 4 GiB or more.
    Result<void> Prepare(Host& host, uint32_t typeId, std::span<const std::byte> data);

    const void* data() const { return data_; }
    uint32_t size() const { return size_; }

  private:
    const void* data_ = nullptr;
    uint32_t size_ = 0;
    tessel::HostObject object_;
    tessel::Object handle_ = nullptr;
    std::optional<tessel::BufferObject> buffer_;
};

}  // namespace tessel::reg
