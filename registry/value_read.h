// The read paths of GetValue, one per form of result. Each delivers the value's registry data
// type through storedType; the size arguments carry a capacity in and a byte count out.
#pragma once

#include "registry/interface.h"
#include "registry/methods.h"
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
Status ReadBufferObject(int32_t& lastError, HKEY key, const char* name, DWORD& storedType,
                        ScratchBuffer* bufferObject, uint32_t& size);

// On a WOW64 process: turns the stored "%PrgFls______%" back into "%ProgramFiles%" in a
// zero-terminated ANSI (9) or wide (10) text of `size` bytes. Other type ids are left alone.
void ExpandProgramFiles(uint32_t typeId, void* buffer, uint32_t size);

inline bool IsTextType(DWORD registryType) {
    return registryType == REG_SZ || registryType == REG_EXPAND_SZ;
}

}  // namespace win32_reg
