#pragma once

#include "registry/methods.h"

namespace win32_reg {

// The current user's hive (or classes hive) below HKEY_USERS, named by the host's token.
// Never fails: falls back to HKEY_CURRENT_USER (HKEY_CLASSES_ROOT for classes) with
// mustClose 0. mustClose is 1 when the returned key was opened here.
HKEY ResolveUserHive(Object object, bool classes, int32_t* mustClose);

}  // namespace win32_reg
