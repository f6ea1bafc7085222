/*
 * Owns one win32_reg scratch buffer, from its construction on the free store to its destruction
 * through the buffer's ops table. The constructor picks the storage form, the moves hand over the
 * single pointer, and the sizing methods forward to the ops entries. A moved-from object holds
 * null: the destructor, bytes and HoldsInline allow for that, while EnsureSize, ResizeExact and
 * Release need a live buffer.
 */
#include "tessel/client/buffer_object.h"

#include <memory>
#include <utility>

namespace tessel {

namespace {

// Made on the free store; Destroy with DESTROY_FREE_OBJECT deletes it as its own type.
template <class Inline>
win32_reg::ScratchBuffer* MakeInline(Object owner) {
    auto buffer = std::make_unique<Inline>();
    win32_reg::ConstructInlineBuffer(buffer.get(), owner);
    // The unique_ptr lets go here; from now on the whole Inline object is freed through this
    // pointer to its buffer member.
    return &buffer.release()->buffer;
}

}  // namespace

BufferObject::BufferObject(Object owner, Kind kind) {
    switch (kind) {
        case Kind::Plain: {
            auto buffer = std::make_unique<win32_reg::ScratchBuffer>();
            win32_reg::ConstructScratchBuffer(buffer.get(), owner);
            buffer_ = buffer.release();
            break;
        }
        case Kind::Inline256:
            buffer_ = MakeInline<win32_reg::InlineBuffer256>(owner);
            break;
        case Kind::Inline512:
            buffer_ = MakeInline<win32_reg::InlineBuffer512>(owner);
            break;
    }
}

BufferObject::~BufferObject() {
    if (buffer_ != nullptr) {
        buffer_->ops->Destroy(buffer_, win32_reg::DESTROY_FREE_OBJECT);
    }
}

BufferObject::BufferObject(BufferObject&& other) noexcept
    : buffer_(std::exchange(other.buffer_, nullptr)) {}

BufferObject& BufferObject::operator=(BufferObject&& other) noexcept {
    // Without this check a self-move would destroy the buffer and then keep the dangling pointer.
    if (this != &other) {
        if (buffer_ != nullptr) {
            buffer_->ops->Destroy(buffer_, win32_reg::DESTROY_FREE_OBJECT);
        }
        buffer_ = std::exchange(other.buffer_, nullptr);
    }
    return *this;
}

std::span<const std::byte> BufferObject::bytes() const {
    if (buffer_ == nullptr || buffer_->data == nullptr) {
        return {};
    }
    return {reinterpret_cast<const std::byte*>(buffer_->data), buffer_->size};
}

// The ops test comes before the address test because a plain buffer has nothing of its own at
// buffer_ + 1.
bool BufferObject::HoldsInline() const {
    // The inline storage follows the buffer's fields; a plain buffer has none.
    return buffer_ != nullptr && buffer_->ops != &win32_reg::scratchBufferOps &&
           buffer_->data != nullptr &&
           buffer_->data == reinterpret_cast<const uint8_t*>(buffer_ + 1);
}

uint8_t* BufferObject::EnsureSize(uint32_t n, bool keep) const {
    return buffer_->ops->EnsureSize(buffer_, n, keep ? 1 : 0);
}

uint8_t* BufferObject::ResizeExact(uint32_t n, bool keep) const {
    return buffer_->ops->ResizeExact(buffer_, n, keep ? 1 : 0);
}

void BufferObject::Release() const {
    buffer_->ops->Release(buffer_);
}

}  // namespace tessel
