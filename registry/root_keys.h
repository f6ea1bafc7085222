// Ownership of what an object keeps: the root path block and the parent key it may own.
#pragma once

#include "registry/methods.h"

namespace win32_reg {

// Frees rootPath on the object's heap; rootPath is null afterwards.
void FreeRootPath(Object object);

// Closes parentKey when the object owns it; parentKey is null and ownsParentKey 0 after.
void ReleaseParentKey(RegistryState* state);

// Closes parentKey when the object owns it and it is not the given replacement.
void ReleaseParentKeyUnless(RegistryState* state, HKEY replacement);

}  // namespace win32_reg
