// Scratch buffers: byte storage whose size is learned at run time, inline for small contents
// and a block on an owner object's host heap beyond that.
//
// The layout and the order of the operation table are shared with clients: a client's buffer
// object (value type 58) is one of these, and the module grows it through the client's own
// table. The module and the host's client layer compile this same code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/host/object.h"

namespace win32_reg {

struct ScratchBuffer;

// n of EnsureSize and ResizeExact: no change (EnsureSize) or the current size (ResizeExact).
constexpr uint32_t CURRENT_SIZE = 0xFFFFFFFFu;
// Bit 0 of Destroy's flags: also free the buffer object itself (made with new).
constexpr uint32_t DESTROY_FREE_OBJECT = 1;

// The operation table, in its shared order. keep is a boolean: carry the contents over.
struct ScratchBufferOps {
    void (*Destroy)(ScratchBuffer* buffer, uint32_t flags);
    uint8_t* (*EnsureSize)(ScratchBuffer* buffer, uint32_t n, int32_t keep);
    uint8_t* (*ResizeExact)(ScratchBuffer* buffer, uint32_t n, int32_t keep);
    void (*Release)(ScratchBuffer* buffer);
};

// The plain buffer: data is a heap block of capacity bytes, or null with capacity 0.
struct ScratchBuffer {
    const ScratchBufferOps* ops;
    uint8_t* data;
    uint32_t size;      // bytes in use
    uint32_t capacity;  // bytes available at data
    // The address of the owner handle's second word (its system table); the heap operations
    // are called through that word with that address as their first argument.
    const void* owner;
};

static_assert(offsetof(ScratchBuffer, data) == 8 && offsetof(ScratchBuffer, size) == 16 &&
              offsetof(ScratchBuffer, capacity) == 20 && offsetof(ScratchBuffer, owner) == 24 &&
              sizeof(ScratchBuffer) == 32);

// The inline variants: a ScratchBuffer followed by its inline storage. data is the inline
// storage (capacity 256 or 512), a heap block of capacity bytes, or null after a failed
// growth. The inline storage never reaches a host heap call.
struct InlineBuffer256 {
    static constexpr uint32_t INLINE_SIZE = 256;
    ScratchBuffer buffer;
    uint8_t storage[INLINE_SIZE];
};
struct InlineBuffer512 {
    static constexpr uint32_t INLINE_SIZE = 512;
    ScratchBuffer buffer;
    uint8_t storage[INLINE_SIZE];
};

static_assert(offsetof(InlineBuffer256, storage) == sizeof(ScratchBuffer) &&
              offsetof(InlineBuffer512, storage) == sizeof(ScratchBuffer));

extern const ScratchBufferOps scratchBufferOps;
extern const ScratchBufferOps inlineBuffer256Ops;
extern const ScratchBufferOps inlineBuffer512Ops;

// Construction: the variant's table, no storage (plain) or the zero-filled inline storage,
// size 0; the owner's heap serves the blocks. A null owner leaves no owner word, so such a
// buffer must make no heap call (the module's LocalBuffer puts its root object in).
void ConstructScratchBuffer(ScratchBuffer* buffer, tessel::Object owner);
void ConstructInlineBuffer(InlineBuffer256* buffer, tessel::Object owner);
void ConstructInlineBuffer(InlineBuffer512* buffer, tessel::Object owner);

}  // namespace win32_reg
