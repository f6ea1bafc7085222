// A sub-key or value name buffer of a length learned from the registry: inline up to INLINE
// bytes, a block of the object's host heap beyond that, given back when the buffer goes.
#pragma once

#include "frame/host/system.h"
#include "registry/methods.h"

namespace win32_reg {

template <uint32_t INLINE>
class NameBuffer {
  public:
    explicit NameBuffer(Object object) : object_(object) {}
    ~NameBuffer() {
        if (heap_ != nullptr) {
            tessel::SysMemFree(object_, heap_);
        }
    }
    NameBuffer(const NameBuffer&) = delete;
    NameBuffer& operator=(const NameBuffer&) = delete;

    // Makes room for `length` bytes; a failed MemAlloc returns its status.
    Status Reserve(uint32_t length) {
        if (length <= INLINE) {
            return 0;
        }
        void* block = nullptr;
        Status status = tessel::SysMemAlloc(object_, &block, length);
        if (Failed(status)) {
            return status;
        }
        heap_ = static_cast<char*>(block);
        return 0;
    }

    char* get() { return heap_ != nullptr ? heap_ : inline_; }

  private:
    Object object_;
    char* heap_ = nullptr;
    char inline_[INLINE];
};

}  // namespace win32_reg
