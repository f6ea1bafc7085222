// Ownership of the keys and the path an object keeps: the root path block, the parent key
// it may own, and the root key it may be asked to close.
#pragma once

#include "registry/methods.h"

namespace win32_reg {

// Frees rootPath on the object's heap; rootPath is null afterwards.
void FreeRootPath(Object object);

// Closes parentKey when the object owns it; parentKey is null and ownsParentKey 0 after.
void ReleaseParentKey(RegistryState* state);

// Closes parentKey when the object owns it and it is not the given replacement.
void ReleaseParentKeyUnless(RegistryState* state, HKEY replacement);

// Closes rootKey. When it is also the key opened at ready time, readyKey forgets it, so that
// the key is closed once.
void CloseRootKey(RegistryState* state);

}  // namespace win32_reg
