// The UTF-16 form of an ANSI value or key name, for the wide registry functions.
#pragma once

#include "registry/methods.h"
#include "util/heap_or_inline.h"

namespace win32_reg {

// Names of up to 49 bytes are converted inline; longer ones into a block of the object's host
// heap, given back when the WideName goes.
class WideName {
  public:
    static constexpr uint32_t INLINE_UNITS = 50;  // terminator included

    explicit WideName(Object object) : object_(object), wide_(object) {}

    // Converts the name (null: the empty name) with the process's ANSI code page, as the
    // ANSI registry functions do, so that both kinds of call name the same entry. A failed
    // MemAlloc returns its status; a failed conversion keeps its code as the object's last
    // error and returns its status.
    Status Convert(const char* name);

    const wchar_t* get() const { return wide_.get(); }

  private:
    Object object_;
    HeapOrInline<wchar_t, INLINE_UNITS> wide_;
};

}  // namespace win32_reg
