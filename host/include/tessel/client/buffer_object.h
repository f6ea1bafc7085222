// BufferObject: a client's buffer object, the target and data of value type 58. It is one
// of the scratch buffers the module uses itself, made on the free store, with its blocks on
// the owner's host heap; the module reads its fields and grows it through its own table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/host/object.h"
#include "util/scratch_buffer.h"

namespace tessel {

class BufferObject {
  public:
    enum class Kind { Plain, Inline256, Inline512 };

    // owner must be a live host object; it must outlive the buffer.
    explicit BufferObject(Object owner, Kind kind = Kind::Plain);
    // Destroy through the table, which also frees the object.
    ~BufferObject();
    BufferObject(BufferObject&& other) noexcept;
    BufferObject& operator=(BufferObject&& other) noexcept;
    BufferObject(const BufferObject&) = delete;
    BufferObject& operator=(const BufferObject&) = delete;

    // What a caller passes to GetValue and SetValue for type 58.
    win32_reg::ScratchBuffer* get() const { return buffer_; }
    win32_reg::ScratchBuffer* operator->() const { return buffer_; }

    // The bytes in use: data and size.
    std::span<const std::byte> bytes() const;
    // True while the storage is the inline storage of an inline variant.
    bool HoldsInline() const;

    // The table's operations.
    uint8_t* EnsureSize(uint32_t n, bool keep = false) const;
    uint8_t* ResizeExact(uint32_t n, bool keep = false) const;
    void Release() const;

  private:
    win32_reg::ScratchBuffer* buffer_ = nullptr;
};

}  // namespace tessel
