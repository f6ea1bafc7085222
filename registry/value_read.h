// The read paths of GetValue, one per form of result. Each delivers the value's registry data
// type through storedType; the size arguments carry a capacity in and a byte count out.
#pragma once

#include "registry/interface.h"
#include "registry/methods.h"
#include "registry/store_result.h"
#include "util/scratch_buffer.h"

namespace win32_reg {

// Wide text into a caller buffer of `capacity` bytes (null: a size query). A null name is
// refused. Values that are neither REG_SZ nor REG_EXPAND_SZ give ERR_TYPE_MISMATCH.
Status ReadWideText(Object object, uint32_t& size, HKEY key, const char* name, DWORD& storedType,
                    void* buffer, uint32_t capacity);

// Wide text into a TextRecord's block on the root object's heap, or into the host string
// object that its first word holds. A null record or a null first word asks for the size.
Status ReadStringObject(Object object, uint32_t& size, HKEY key, const char* name,
                        DWORD& storedType, TextRecord* record);

// A REG_BINARY value deserialized into the host object `target` by the root object.
Status ReadSerializedObject(int32_t& lastError, HKEY key, const char* name, DWORD& storedType,
                            Object target, uint32_t& size);

// The value's bytes into a caller's buffer object, grown through its own table.
Status ReadBufferObject(Object object, HKEY key, const char* name, DWORD& storedType,
                        ScratchBuffer* bufferObject, uint32_t& size);

// On a WOW64 process: turns the stored "%PrgFls______%" back into "%ProgramFiles%" in a
// zero-terminated ANSI (9) or wide (10) text of `size` bytes. Other type ids are left alone.
void ExpandProgramFiles(uint32_t typeId, void* buffer, uint32_t size);

inline bool IsTextType(DWORD registryType) {
    return registryType == REG_SZ || registryType == REG_EXPAND_SZ;
}

// The registry types whose data the ANSI registry functions convert: the text types and
// REG_MULTI_SZ.
bool IsAnsiConverted(DWORD registryType);

// Whether text that an ANSI read delivered must be read again for its exact form: a
// non-empty string value on the NT family, unless the code page is UTF-8 (which holds every
// character) and the text has no U+FFFD (which stands in for a lone surrogate).
bool NeedsExactText(DWORD storedType, const uint8_t* text, uint32_t size);

// After an ANSI read of a string value into `target` (`size` bytes in), reads the value again
// in UTF-16 and puts its exact ANSI form in place of what the first read delivered; size and
// storedType tell what the second read found. Every result is kept as the object's last
// error: ERROR_NO_UNICODE_TRANSLATION (ERR_UNEXPECTED) when the text has no exact form (size
// 0); ERROR_MORE_DATA (ERR_BUFFER_TOO_SMALL) when the value changed in between and needs more
// than `capacity` bytes now (size tells how many); the second read's failure. After every
// failure the bytes the first read delivered are cleared.
Status ReplaceWithExactText(Object object, HKEY key, const char* name, DWORD& storedType,
                            uint8_t* target, uint32_t capacity, uint32_t& size);

}  // namespace win32_reg
