#include "registry/wide_name.h"

#include <cstdlib>

#include "frame/host/system.h"

namespace win32_reg {

WideName::~WideName() {
    if (heap_ != nullptr) {
        tessel::SysMemFree(object_, heap_);
    }
}

Status WideName::Convert(const char* name) {
    if (name == nullptr) {
        name = "";
    }
    uint32_t n = static_cast<uint32_t>(lstrlenA(name)) + 1;
    wchar_t* target = inline_;
    if (n > INLINE_CHARS) {
        void* block = nullptr;
        Status status = tessel::SysMemAlloc(object_, &block, 2 * n);
        if (Failed(status)) {
            return status;
        }
        heap_ = static_cast<wchar_t*>(block);
        target = heap_;
    }
    if (mbstowcs(target, name, n) == static_cast<size_t>(-1)) {
        target[0] = L'\0';
        return ERR_BAD_PARAMETER;
    }
    return 0;
}

}  // namespace win32_reg
