// The walks that empty a key (DeleteKey's tree walk, Clean) read the entry at index 0 again and
// again into one name buffer sized by a count query. Another caller may make an entry with a
// longer name in between, which the registry answers with ERROR_MORE_DATA: the buffer then
// grows to the longest name the registry holds and the entry is read once more.
#pragma once

#include <windows.h>

#include <cstdint>

#include "registry/name_limit.h"
#include "util/heap_or_inline.h"

namespace win32_reg {

// `enumerate(buffer, &length)` reads the name at index 0 into `buffer` of `length` elements.
template <class Char, uint32_t INLINE, class Enumerate>
LONG ReadFirstName(HeapOrInline<Char, INLINE>& name, Enumerate enumerate) {
    DWORD length = name.capacity();
    LONG result = enumerate(name.get(), &length);
    if (result != ERROR_MORE_DATA || name.capacity() > MAX_REGISTRY_NAME) {
        return result;
    }
    if (Failed(name.Reserve(MAX_REGISTRY_NAME + 1))) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    length = name.capacity();
    return enumerate(name.get(), &length);
}

}  // namespace win32_reg
