// The writers behind SetValue: wide text, host string objects and TextRecords, serialized
// host objects and buffer objects, and the program-files placeholder of wide text.
#pragma once

#include <windows.h>

#include <cstdint>

#include "registry/methods.h"
#include "registry/store_result.h"
#include "util/scratch_buffer.h"

namespace win32_reg {

// The empty string: one zero byte as REG_SZ, the same on both families.
Status WriteEmptyString(int32_t* lastWinError, HKEY key, const char* name);

// UTF-16 text of `size` bytes as REG_SZ: the wide registry call on the NT family (with the
// placeholder on a WOW64 process), the ANSI conversion on the 9x family.
Status WriteWideText(Object object, HKEY key, const char* name, const wchar_t* text, uint32_t size);

// `data` points at a host string object handle or at a TextRecord.
Status WriteStringObject(Object object, HKEY key, const char* name, const void* data);

// The bytes the host's serializer makes of `source`, as REG_BINARY; a null source stores an
// empty value.
Status WriteSerializedObject(int32_t* lastWinError, HKEY key, const char* name, Object source);

// The data and used size of a buffer object, as REG_BINARY; a null buffer stores an empty
// value.
Status WriteBufferObject(int32_t* lastWinError, HKEY key, const char* name,
                         const ScratchBuffer* buffer);

// On a text containing "%ProgramFiles%", points *text at a copy on the object's heap with
// every occurrence replaced by the placeholder; the caller gives the copy back with MemFree
// when *text has changed. Without an occurrence nothing is copied.
Status ReplaceProgramFiles(Object object, const wchar_t** text, uint32_t size);

}  // namespace win32_reg
