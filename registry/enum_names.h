// Index-to-name enumeration of sub-keys and values. Both walk the entries below the index
// before reading it; the sub-key enumerator remembers the last index it read on a key, so an
// ascending enumeration of one key makes one registry call per index.
//
// A name handed out names its entry when it is handed back: on the NT family the entry's
// name is read in UTF-16 and converted exactly into the ANSI code page. A name without an
// exact form there is refused (ERR_UNEXPECTED, last error ERROR_NO_UNICODE_TRANSLATION)
// rather than handed out as a best-fit look-alike that would name another entry or none.
#pragma once

#include "registry/methods.h"

namespace win32_reg {

// Name bytes the enumerators' own buffer holds: the value of PROP_MAX_NAME_LEN.
constexpr uint32_t ENUM_NAME_CAPACITY = 260;
// The name buffers that callers inside the module pass: a name and its terminating zero.
constexpr uint32_t NAME_BUFFER_SIZE = ENUM_NAME_CAPACITY + 1;

// Writes the name of the sub-key at `index` of an already resolved key into `buffer` of
// `bufferSize` bytes (null: a size query for a name of up to 259 bytes). The size counts the
// terminating zero on success; it is 0 before the registry is asked and whatever the last
// call left after a failed one.
Status EnumKeyName(Object object, HKEY key, uint32_t index, char* buffer, uint32_t bufferSize,
                   uint32_t* outSize);

// The same for values; there is no cache, so every call walks from index 0.
Status EnumValueName(Object object, HKEY key, uint32_t index, char* buffer, uint32_t bufferSize,
                     uint32_t* outSize);

}  // namespace win32_reg
