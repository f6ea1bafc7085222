// The module's buffers on the stack of one operation, owned by the object they serve or by the
// module's root object. Module-private: rootObject is defined by the module alone.
#pragma once

#include "frame/module_state.h"
#include "util/scratch_buffer.h"

namespace win32_reg {

// A buffer on the stack of one operation, given back on every way out. A null owner stands
// for the module's root object (set at load).
template <class Inline>
class LocalBuffer {
  public:
    explicit LocalBuffer(tessel::Object owner) {
        ConstructInlineBuffer(&inline_, owner != nullptr ? owner : rootObject);
    }
    ~LocalBuffer() { inline_.buffer.ops->Destroy(&inline_.buffer, 0); }
    LocalBuffer(const LocalBuffer&) = delete;
    LocalBuffer& operator=(const LocalBuffer&) = delete;

    ScratchBuffer* operator->() { return &inline_.buffer; }
    ScratchBuffer* get() { return &inline_.buffer; }
    uint8_t* EnsureSize(uint32_t n) {
        return inline_.buffer.ops->EnsureSize(&inline_.buffer, n, 0);
    }
    void Release() { inline_.buffer.ops->Release(&inline_.buffer); }

  private:
    Inline inline_;
};

}  // namespace win32_reg
