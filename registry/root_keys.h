// Ownership of what an object keeps: the root path block, the parent key it may own, the key
// it opened when it became ready and a root key it opened itself.
#pragma once

#include "registry/methods.h"

namespace win32_reg {

// Frees rootPath on the object's heap; rootPath is null afterwards.
void FreeRootPath(Object object);

// Closes parentKey when the object owns it; parentKey is null and ownsParentKey 0 after.
void ReleaseParentKey(RegistryState* state);

// Closes parentKey when the object owns it and it is not the given replacement.
void ReleaseParentKeyUnless(RegistryState* state, HKEY replacement);

// One of the predefined hive handles, in its sign-extended form or widened with zero upper
// bits (the registry takes both for the hive).
bool IsPredefinedHive(HKEY key);

// The key is one the object closes itself (rootKey or readyKey); a caller must not close it.
bool IsObjectKey(const RegistryState* state, HKEY key);

// Puts `key` in rootKey. The previous root key is closed when `closePrevious` is set and it
// is another key; if it was the key the object opened when it became ready, OnClose leaves it
// alone then. Without the flag, a previous root key that SetRootStr opened passes to the
// caller. Predefined hive handles are never closed.
void ReplaceRootKey(RegistryState* state, HKEY key, uint32_t closePrevious, bool ownsKey);

}  // namespace win32_reg
