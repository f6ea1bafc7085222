// The two ways a sub-key goes with everything below it. Both return a Windows code, which
// only the methods map to a status.
#pragma once

#include "registry/methods.h"

namespace win32_reg {

using KeyDeleter = LONG (*)(Object object, HKEY parent, const char* name);

// Walks the sub-key's tree and removes it bottom up: the NT family's registry removes only
// keys without sub-keys.
LONG DeleteKeyTree(Object object, HKEY parent, const char* name);

// One RegDeleteKeyA call, which removes the whole tree on the 9x family.
LONG DeleteKeyDirect(Object object, HKEY parent, const char* name);

// The deleter of the running family, asked of GetVersion on each call.
KeyDeleter ChooseKeyDeleter();

}  // namespace win32_reg
