// Storage for a count learned at run time: inline up to INLINE elements, a block of an owner
// object's host heap beyond that, given back when the storage goes. INLINE may be 0 (always
// a heap block).
#pragma once

#include <array>
#include <cstdint>

#include "frame/host/system.h"
#include "frame/status.h"

namespace win32_reg {

template <class T, uint32_t INLINE>
class HeapOrInline {
  public:
    explicit HeapOrInline(tessel::Object owner) : owner_(owner) {}
    ~HeapOrInline() { FreeBlock(); }
    HeapOrInline(const HeapOrInline&) = delete;
    HeapOrInline& operator=(const HeapOrInline&) = delete;

    // Makes room for `count` elements; what was held before is not kept. A failed MemAlloc
    // returns its status (ERR_NO_MEMORY when it answers a null block without one).
    Status Reserve(uint32_t count) {
        if (count <= capacity()) {
            return 0;
        }
        FreeBlock();
        const uint64_t bytes = uint64_t{count} * sizeof(T);
        if (bytes > UINT32_MAX) {
            return ERR_NO_MEMORY;
        }
        void* block = nullptr;
        Status status = tessel::SysMemAlloc(owner_, &block, static_cast<uint32_t>(bytes));
        if (block == nullptr) {
            return Failed(status) ? status : ERR_NO_MEMORY;
        }
        heap_ = static_cast<T*>(block);
        heapCount_ = count;
        return 0;
    }

    T* get() { return heap_ != nullptr ? heap_ : inline_.data(); }
    const T* get() const { return heap_ != nullptr ? heap_ : inline_.data(); }
    // Elements that get() holds.
    uint32_t capacity() const { return heap_ != nullptr ? heapCount_ : INLINE; }

  private:
    void FreeBlock() {
        if (heap_ != nullptr) {
            tessel::SysMemFree(owner_, heap_);
            heap_ = nullptr;
            heapCount_ = 0;
        }
    }

    tessel::Object owner_;
    T* heap_ = nullptr;
    uint32_t heapCount_ = 0;
    std::array<T, INLINE> inline_;
};

}  // namespace win32_reg
