// Calls of a Registry object's methods through its own method table, as a peer object is
// called: whatever the table holds for the position serves, with the object's own state.
#pragma once

#include "registry/interface.h"
#include "registry/methods.h"

namespace win32_reg {

// Method is the module's own function of that position, which gives the signature.
template <auto Method, int Position, class... A>
Status CallMethod(Object object, A... args) {
    return tessel::TableEntry<decltype(Method)>(object->methods, Position)(object, args...);
}

}  // namespace win32_reg
