// The two ways a sub-key goes with everything below it. Both return a Windows code, which
// only the methods map to a status.
#pragma once

#include "registry/methods.h"

namespace win32_reg {

// Whether deletions take the 9x family's way, asked of GetVersion on each call.
bool DeletesDirectly();

// NT family: walks the sub-key's tree and removes it bottom up, since the registry removes
// only keys without sub-keys. The walk names keys in UTF-16, so it removes every key whatever
// its name holds; each key goes through the handle that opened it, and a symbolic link goes
// as a link, without its target.
LONG DeleteKeyTree(Object object, HKEY parent, const wchar_t* name);

// NT family: removes one key without sub-keys in the view that `view` names, the view the
// key was opened in (the empty name: `parent` itself). With view bits, or in a WOW64 process,
// RegDeleteKeyExW is looked up anew for each key; with view bits and no such function nothing is
// deleted (ERROR_PROC_NOT_FOUND), since the plain call would delete in the process's own view.
LONG DeleteLeafKey(HKEY parent, const wchar_t* name, uint32_t view);

// 9x family: one RegDeleteKeyA call, which removes the whole tree.
LONG DeleteKeyDirect(HKEY parent, const char* name);

}  // namespace win32_reg
