// The two ways a sub-key goes with everything below it. Both return a Windows code, which
// only the methods map to a status.
#pragma once

#include "registry/methods.h"

namespace win32_reg {

// Whether deletions take the 9x family's way, asked of GetVersion on each call.
bool DeletesDirectly();

// NT family: walks the sub-key's tree and removes it bottom up, since the registry removes
// only keys without sub-keys. The walk names keys in UTF-16, so it removes every key whatever
// its name holds.
LONG DeleteKeyTree(Object object, HKEY parent, const wchar_t* name);

// 9x family: one RegDeleteKeyA call, which removes the whole tree.
LONG DeleteKeyDirect(HKEY parent, const char* name);

}  // namespace win32_reg
