// The UTF-16 form of an ANSI value name, for the wide registry functions.
#pragma once

#include <cwchar>

#include "registry/methods.h"

namespace win32_reg {

// Names of up to 49 characters are converted inline; longer ones into a block of the
// object's host heap, given back when the WideName goes.
class WideName {
  public:
    static constexpr uint32_t INLINE_CHARS = 50;  // terminator included

    explicit WideName(Object object) : object_(object) {}
    ~WideName();
    WideName(const WideName&) = delete;
    WideName& operator=(const WideName&) = delete;

    // Converts the name (null: the empty name, the key's default value) with mbstowcs in the
    // current locale. A failed MemAlloc returns its status; a name the locale cannot convert
    // gives ERR_BAD_PARAMETER rather than naming some other value.
    Status Convert(const char* name);

    const wchar_t* get() const { return heap_ != nullptr ? heap_ : inline_; }

  private:
    Object object_;
    wchar_t* heap_ = nullptr;
    wchar_t inline_[INLINE_CHARS] = {};
};

}  // namespace win32_reg
