// The host's system table, one per object, and the operations of the host's own objects
// (string objects, serializable objects, tokens).
//
// A system operation's first argument is the object acted for. The heap operations may also
// receive the address of the handle's second word (the word that holds the system table), as
// scratch buffers keep it; the host serves both forms.
#pragma once

#include "frame/host/object.h"

namespace tessel {

namespace system_pos {
constexpr int GetBoolProperty = 1;
constexpr int CheckInterface = 21;
constexpr int IsValidObject = 22;
constexpr int CloseObject = 23;
constexpr int CreateChildObject = 45;
constexpr int MemAlloc = 52;
constexpr int MemRealloc = 53;
constexpr int MemFree = 54;
constexpr int GetStringProperty = 57;
}  // namespace system_pos

// The first argument of every system operation: an object handle or the address of its
// system-table word.
using SystemSelf = const void*;

// Returns the property's value, not a status.
using GetBoolPropertyFn = int32_t (*)(SystemSelf self, uint32_t propertyId);
// (self, other, interface id, 0, 0, flag 0 or 1): non-negative when other has the interface.
using CheckInterfaceFn = Status (*)(SystemSelf self, const void* other, uint32_t interfaceId,
                                    uint32_t reserved1, uint32_t reserved2, uint32_t flag);
// Non-negative when the pointer is a live host object.
using IsValidObjectFn = Status (*)(SystemSelf self, const void* other);
using CloseObjectFn = Status (*)(SystemSelf self);
using CreateChildObjectFn = Status (*)(SystemSelf self, Object* outObject, uint32_t interfaceId,
                                       uint32_t reserved1, uint32_t reserved2);
// The out pointer is set to null on failure.
using MemAllocFn = Status (*)(SystemSelf self, void** outBlock, uint32_t size);
using MemReallocFn = Status (*)(SystemSelf self, void** outBlock, void* oldBlock, uint32_t size);
using MemFreeFn = Status (*)(SystemSelf self, void* block);
// (self, null, property id, buffer, size, code page): NUL-terminated text.
using GetStringPropertyFn = Status (*)(SystemSelf self, void* reserved, uint32_t propertyId,
                                       char* buffer, uint32_t size, int32_t codePage);

// Host boolean property that makes SetRootStr report a key it cannot open.
constexpr uint32_t PROP_HOST_STRICT_OPEN = 0x10600002;
// Full-name string property of a token object: the user's SID text.
constexpr uint32_t PROP_TOKEN_FULL_NAME = 0x20900041;

// Typed calls through an object's system table.
inline int32_t SysGetBoolProperty(Object object, uint32_t propertyId) {
    return TableEntry<GetBoolPropertyFn>(object->system, system_pos::GetBoolProperty)(object,
                                                                                      propertyId);
}
inline Status SysCheckInterface(Object object, const void* other, uint32_t interfaceId,
                                uint32_t flag) {
    return TableEntry<CheckInterfaceFn>(object->system, system_pos::CheckInterface)(
        object, other, interfaceId, 0, 0, flag);
}
inline Status SysIsValidObject(Object object, const void* other) {
    return TableEntry<IsValidObjectFn>(object->system, system_pos::IsValidObject)(object, other);
}
inline Status SysCloseObject(Object object) {
    return TableEntry<CloseObjectFn>(object->system, system_pos::CloseObject)(object);
}
inline Status SysCreateChildObject(Object object, Object* outObject, uint32_t interfaceId) {
    return TableEntry<CreateChildObjectFn>(object->system, system_pos::CreateChildObject)(
        object, outObject, interfaceId, 0, 0);
}
inline Status SysMemAlloc(Object object, void** outBlock, uint32_t size) {
    return TableEntry<MemAllocFn>(object->system, system_pos::MemAlloc)(object, outBlock, size);
}
inline Status SysMemRealloc(Object object, void** outBlock, void* oldBlock, uint32_t size) {
    return TableEntry<MemReallocFn>(object->system, system_pos::MemRealloc)(object, outBlock,
                                                                            oldBlock, size);
}
inline Status SysMemFree(Object object, void* block) {
    return TableEntry<MemFreeFn>(object->system, system_pos::MemFree)(object, block);
}
inline Status SysGetStringProperty(Object object, uint32_t propertyId, char* buffer, uint32_t size,
                                   int32_t codePage) {
    return TableEntry<GetStringPropertyFn>(object->system, system_pos::GetStringProperty)(
        object, nullptr, propertyId, buffer, size, codePage);
}

// String objects (IID_STRING): positions in their method table.
namespace string_pos {
constexpr int ExportString = 2;
constexpr int ImportString = 5;
constexpr int MeasureString = 10;
}  // namespace string_pos

constexpr uint32_t STRING_WHOLE = 0xffff;   // the range argument: the whole text
constexpr uint32_t STRING_FLAGS = 0x10000;  // the flags argument the module passes

// (string, null, 0xffff, buffer, size, code page, 0x10000): copies the text out.
using ExportStringFn = Status (*)(Object string, void* reserved, uint32_t range, void* buffer,
                                  uint32_t size, int32_t codePage, uint32_t flags);
// (string, out size, text, byte count, code page, 0x10000): replaces the text; null and 0
// empty it.
using ImportStringFn = Status (*)(Object string, uint32_t* outSize, const void* text,
                                  uint32_t byteCount, int32_t codePage, uint32_t flags);
// (string, out byte count, 0xffff, code page, 0x10000): byte size of the export.
using MeasureStringFn = Status (*)(Object string, uint32_t* outBytes, uint32_t range,
                                   int32_t codePage, uint32_t flags);

// Serializable objects: ResetObject empties the object; it replaces DeserializeObject for
// empty data.
namespace serializable_pos {
constexpr int ResetObject = 6;
}
using ResetObjectFn = Status (*)(Object object);

}  // namespace tessel
