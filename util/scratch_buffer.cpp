#include "util/scratch_buffer.h"

#include <cstring>

#include "frame/host/system.h"

namespace win32_reg {

namespace {

using tessel::TableEntry;

// The address of the owner handle's system-table word; null without an owner.
const void* OwnerWord(tessel::Object owner) {
    return owner != nullptr ? &owner->system : nullptr;
}

// The owner's heap operations, called through its system-table word. Their statuses are not
// read: success is a non-null data pointer afterwards.
const tessel::AnyFn* SystemTableOf(const ScratchBuffer* buffer) {
    return *static_cast<const tessel::AnyFn* const*>(buffer->owner);
}

void** DataSlot(ScratchBuffer* buffer) {
    return reinterpret_cast<void**>(&buffer->data);
}

void HeapAlloc(ScratchBuffer* buffer, uint32_t n) {
    TableEntry<tessel::MemAllocFn>(SystemTableOf(buffer), tessel::system_pos::MemAlloc)(
        buffer->owner, DataSlot(buffer), n);
}

void HeapRealloc(ScratchBuffer* buffer, uint32_t n) {
    TableEntry<tessel::MemReallocFn>(SystemTableOf(buffer), tessel::system_pos::MemRealloc)(
        buffer->owner, DataSlot(buffer), buffer->data, n);
}

void HeapFreeBlock(ScratchBuffer* buffer, void* block) {
    TableEntry<tessel::MemFreeFn>(SystemTableOf(buffer), tessel::system_pos::MemFree)(buffer->owner,
                                                                                      block);
}

void HeapFree(ScratchBuffer* buffer) {
    HeapFreeBlock(buffer, buffer->data);
    buffer->data = nullptr;
}

// Replaces the storage with a heap block of exactly n bytes, carrying the contents over with
// keep. Returns n, or 0 when no block came back.
uint32_t ReplaceStorage(ScratchBuffer* buffer, uint32_t n, int32_t keep) {
    if (keep != 0) {
        // A failed MemRealloc leaves the old block allocated; the buffer ends up empty, so
        // the block is given back rather than lost.
        uint8_t* old = buffer->data;
        HeapRealloc(buffer, n);
        if (buffer->data == nullptr && old != nullptr) {
            HeapFreeBlock(buffer, old);
        }
    } else {
        if (buffer->data != nullptr) {
            HeapFree(buffer);
        }
        HeapAlloc(buffer, n);
    }
    buffer->capacity = buffer->data != nullptr ? n : 0;
    return buffer->capacity;
}

// The plain variant.

uint8_t* PlainEnsureSize(ScratchBuffer* buffer, uint32_t n, int32_t keep) {
    if (n == CURRENT_SIZE) {
        return buffer->data;
    }
    if (n > buffer->capacity) {
        n = ReplaceStorage(buffer, n, keep);
    }
    buffer->size = n;
    return buffer->data;
}

void PlainRelease(ScratchBuffer* buffer) {
    if (buffer->data != nullptr) {
        HeapFree(buffer);
    }
    buffer->size = 0;
    buffer->capacity = 0;
}

void PlainDestroy(ScratchBuffer* buffer, uint32_t flags) {
    PlainRelease(buffer);
    if ((flags & DESTROY_FREE_OBJECT) != 0) {
        delete buffer;
    }
}

// The same for every variant, through the buffer's own table.
uint8_t* ResizeExact(ScratchBuffer* buffer, uint32_t n, int32_t keep) {
    if (n == 0) {
        buffer->ops->Release(buffer);
        return nullptr;
    }
    if (n == CURRENT_SIZE) {
        n = buffer->size;
    }
    if (n == buffer->capacity) {
        return buffer->data;
    }
    if (n > buffer->capacity) {
        return buffer->ops->EnsureSize(buffer, n, keep);
    }
    n = ReplaceStorage(buffer, n, keep);
    buffer->size = n;
    return buffer->data;
}

// The inline variants.

template <class Inline>
Inline* InlineOf(ScratchBuffer* buffer) {
    return reinterpret_cast<Inline*>(buffer);
}

template <class Inline>
bool HoldsInline(ScratchBuffer* buffer) {
    return buffer->data == InlineOf<Inline>(buffer)->storage;
}

template <class Inline>
uint8_t* InlineEnsureSize(ScratchBuffer* buffer, uint32_t n, int32_t keep) {
    if (n == CURRENT_SIZE) {
        return buffer->data;
    }
    if (n > buffer->capacity) {
        uint32_t carried = 0;
        if (HoldsInline<Inline>(buffer)) {
            // Allocate rather than hand the inline storage to the host.
            carried = keep != 0 ? buffer->size : 0;
            buffer->data = nullptr;
        }
        if (ReplaceStorage(buffer, n, keep) == 0) {
            buffer->size = 0;
            return nullptr;
        }
        if (carried != 0) {
            std::memcpy(buffer->data, InlineOf<Inline>(buffer)->storage, carried);
        }
    }
    if (buffer->data != nullptr) {
        buffer->size = n;
    }
    return buffer->data;
}

// Shrinking while the contents are inline keeps the inline storage: only size changes.
template <class Inline>
uint8_t* InlineResizeExact(ScratchBuffer* buffer, uint32_t n, int32_t keep) {
    if (n != 0 && HoldsInline<Inline>(buffer)) {
        uint32_t wanted = n == CURRENT_SIZE ? buffer->size : n;
        if (wanted < buffer->capacity) {
            buffer->size = wanted;
            return buffer->data;
        }
    }
    return ResizeExact(buffer, n, keep);
}

template <class Inline>
void InlineRelease(ScratchBuffer* buffer) {
    if (buffer->data != nullptr && !HoldsInline<Inline>(buffer)) {
        HeapFree(buffer);
    }
    buffer->data = InlineOf<Inline>(buffer)->storage;
    buffer->size = 0;
    buffer->capacity = Inline::INLINE_SIZE;
}

template <class Inline>
void InlineDestroy(ScratchBuffer* buffer, uint32_t flags) {
    InlineRelease<Inline>(buffer);
    buffer->data = nullptr;
    buffer->capacity = 0;
    if ((flags & DESTROY_FREE_OBJECT) != 0) {
        delete InlineOf<Inline>(buffer);
    }
}

template <class Inline>
constexpr ScratchBufferOps InlineOps() {
    return {&InlineDestroy<Inline>, &InlineEnsureSize<Inline>, &InlineResizeExact<Inline>,
            &InlineRelease<Inline>};
}

template <class Inline>
void ConstructInline(Inline* buffer, const ScratchBufferOps* ops, tessel::Object owner) {
    buffer->buffer.ops = ops;
    buffer->buffer.data = buffer->storage;
    buffer->buffer.size = 0;
    buffer->buffer.capacity = Inline::INLINE_SIZE;
    buffer->buffer.owner = OwnerWord(owner);
    std::memset(buffer->storage, 0, Inline::INLINE_SIZE);
}

}  // namespace

const ScratchBufferOps scratchBufferOps = {&PlainDestroy, &PlainEnsureSize, &ResizeExact,
                                           &PlainRelease};
const ScratchBufferOps inlineBuffer256Ops = InlineOps<InlineBuffer256>();
const ScratchBufferOps inlineBuffer512Ops = InlineOps<InlineBuffer512>();

void ConstructScratchBuffer(ScratchBuffer* buffer, tessel::Object owner) {
    buffer->ops = &scratchBufferOps;
    buffer->data = nullptr;
    buffer->size = 0;
    buffer->capacity = 0;
    buffer->owner = OwnerWord(owner);
}

void ConstructInlineBuffer(InlineBuffer256* buffer, tessel::Object owner) {
    ConstructInline(buffer, &inlineBuffer256Ops, owner);
}

void ConstructInlineBuffer(InlineBuffer512* buffer, tessel::Object owner) {
    ConstructInline(buffer, &inlineBuffer512Ops, owner);
}

}  // namespace win32_reg
