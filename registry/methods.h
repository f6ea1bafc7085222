// Methods, lifecycle functions and property accessors of the Registry interface, and the
// internal operations they share.
#pragma once

#include <windows.h>

#include <cstdint>

#include "frame/status.h"
#include "registry/state.h"

namespace win32_reg {

using tessel::Object;

// Lifecycle.
Status OnCreate(Object object);
// With a null rootPath no key is opened and success is still possible. A failed open returns its
// status before the clean step is reached.
Status OnReady(Object object);
Status OnClose(Object object);

// Key rules shared by every method.
Status ResolveKey(RegistryState* state, HKEY* key);
// The result is combined with the access mask of an open or create call. It is 0 when
// viewFlagsUsable is 0, whatever the object's two view fields say; otherwise each nonzero field
// adds its own bit.
uint32_t ViewFlags(const RegistryState* state);

// Property accessors.
Status GetMaxValueSize(Object object, uint32_t* outCount, uint32_t propertyId, void* buffer,
                       uint32_t bufferSize);
Status GetRootPoint(Object object, uint32_t* outCount, uint32_t propertyId, void* buffer,
                    uint32_t bufferSize);
Status SetRootPoint(Object object, uint32_t* outCount, uint32_t propertyId, void* buffer,
                    uint32_t bufferSize);

// Methods, by table position.
Status OpenKey(Object object, HKEY* outKey, HKEY parent, const char* name, uint32_t create);
// Finds the name at the index, then opens it by that name. The parent is closed only after the
// open succeeds, so a failed open leaves it usable. If closing the parent fails, that status is
// returned although outKey already holds the new key, which the caller must still close.
Status OpenKeyByIndex(Object object, HKEY* outKey, HKEY parent, uint32_t index,
                      uint32_t closeParent);
Status OpenKeyReserved(Object object, HKEY* outKey);
Status CloseKey(Object object, HKEY key);
// SetRootKey shows the two-step use: a null buffer first to learn the size, then a buffer of that
// size. A null key stands for the root key.
Status GetKeyName(Object object, uint32_t* outSize, HKEY key, char* buffer, uint32_t bufferSize,
                  uint32_t reserved);
Status GetKeyNameByIndex(Object object, uint32_t* outSize, HKEY key, uint32_t index, char* buffer,
                         uint32_t bufferSize, uint32_t reserved);
Status GetValue(Object object, uint32_t* sizeOut, HKEY key, const char* name, uint32_t* valueType,
                void* target, uint32_t capacity);
Status GetValueByIndex(Object object, uint32_t* sizeOut, HKEY key, uint32_t index,
                       uint32_t* valueType, void* target, uint32_t capacity);
Status GetValueNameByIndex(Object object, uint32_t* outSize, HKEY key, uint32_t index, char* buffer,
                           uint32_t bufferSize);
Status SetValue(Object object, HKEY key, const char* name, uint32_t valueType, const void* data,
                uint32_t size);
Status SetValueByIndex(Object object, HKEY key, uint32_t index, uint32_t valueType,
                       const void* data, uint32_t size, uint32_t create);
Status GetKeyCount(Object object, uint32_t* outCount, HKEY key);
Status GetValueCount(Object object, uint32_t* outCount, HKEY key);
Status DeleteKey(Object object, HKEY key, const char* name);
Status DeleteKeyByIndex(Object object, HKEY key, uint32_t index);
Status DeleteValue(Object object, HKEY key, const char* name);
Status DeleteValueByIndex(Object object, HKEY key, uint32_t index);
Status Clean(Object object);
Status CopyKey(Object source, HKEY sourceKey, Object destination, HKEY destinationKey);
Status CopyKeyByName(Object source, const char* name, Object destination);
// A handle with all bits set counts as null. The new key is adopted before its name is read, so a
// failure returned from here does not bring the previous root key back.
Status SetRootKey(Object object, HKEY key, uint32_t closePrevious);
Status SetRootStr(Object object, const char* path, uint32_t closePrevious);
// Returns 0 and, unlike OpenKeyReserved, leaves lastWinError as it was.
Status ReservedNoOp(Object object);

// The walk of CopyKey and CopyKeyByName, through both objects' method tables.
Status CopyKeyTree(Object source, HKEY sourceKey, Object destination, HKEY destinationKey);

}  // namespace win32_reg
