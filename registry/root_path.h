// Parsing of root path texts: an optional leading backslash, an optional hive prefix (short
// or long, any letter case, no separator needed), and the path below it. Relative paths
// extend the recorded path below the recorded parent key.
#pragma once

#include "registry/methods.h"

namespace win32_reg {

struct ParsedRootPath {
    char* path = nullptr;             // the new path, a block of the object's heap
    const char* remainder = nullptr;  // within path: the part taken from the text
    uint32_t remainderLength = 0;     // bytes taken from the text
    HKEY parentKey = nullptr;
    int32_t ownsParentKey = 0;
    bool absolute = false;
};

// Parses a non-empty text of at most `limit` bytes (it may end earlier at a zero byte) and
// writes the trace line with `traceFormat`. On failure nothing is left allocated or open;
// ERR_BAD_PARAMETER means the text names no key below its hive.
Status ParseRootPath(Object object, const char* text, uint32_t limit, const char* traceFormat,
                     ParsedRootPath* parsed);

// Frees the parsed path and closes a user hive opened for it.
void DiscardRootPath(Object object, ParsedRootPath* parsed);

// Adopts the parsed path, parent key and ownership flag into the object's state, closing the
// owned parent key it replaces.
void CommitRootPath(Object object, ParsedRootPath* parsed);

}  // namespace win32_reg
