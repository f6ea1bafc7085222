// The host's root interface: the method table of the root object that a plug-in receives at
// load. Its first argument is always the root object.
#pragma once

#include <cstdarg>

#include "frame/host/object.h"
#include "frame/host/tables.h"

namespace tessel {

namespace root_pos {
constexpr int RegisterInterface = 0;
constexpr int ResolveImportTable = 13;
constexpr int ResolveFunction = 14;
constexpr int SerializeObject = 33;
constexpr int DeserializeObject = 34;
}  // namespace root_pos

// (root, interface id, plug-in id, 0, version, 100, lifecycle table, count, method table,
//  count, property table, count, record size, 0)
using RegisterInterfaceFn = Status (*)(Object root, uint32_t interfaceId, uint32_t pluginId,
                                       uint32_t reserved0, uint32_t version, uint32_t reserved100,
                                       const LifecycleFn* lifecycle, uint32_t lifecycleCount,
                                       const AnyFn* methods, uint32_t methodCount,
                                       const PropertyRow* properties, uint32_t propertyCount,
                                       uint32_t recordSize, uint32_t reservedLast);

// (root, out word (not read by the plug-in), import table, plug-in id): fills every row.
using ResolveImportTableFn = Status (*)(Object root, uint64_t* outWord, const ImportRow* table,
                                        uint32_t pluginId);

// (root, out function pointer, 1, function id, 2): sets the pointer or leaves it null.
using ResolveFunctionFn = Status (*)(Object root, void** outFunction, uint32_t one,
                                     uint32_t functionId, uint32_t two);

// (root, object, 0xFFFFFFFF, buffer, size, out count, 3): the object's serialized bytes, or
// ERR_BUFFER_TOO_SMALL with the needed count.
using SerializeObjectFn = Status (*)(Object root, Object object, uint32_t allParts, void* buffer,
                                     uint32_t size, uint32_t* outCount, uint32_t mode);

// (root, address of the target handle, bytes, count, 0): restores the target from the bytes.
using DeserializeObjectFn = Status (*)(Object root, Object* target, const void* bytes,
                                       uint32_t count, uint32_t reserved);

// The host's trace function, found with ResolveFunction(root, &fn, 1, TRACE_FUNCTION_ID, 2).
constexpr uint32_t TRACE_FUNCTION_ID = 0x5ec5256c;
using TraceVFn = Status (*)(Object object, uint32_t level, const char* format, va_list args);

// Reason code with which the host calls a plug-in's entry point after loading it.
constexpr uint32_t REASON_PLUGIN_LOAD = 100;

// Exporters and function ids of the host functions that a plug-in imports.
constexpr uint64_t EXPORTER_TEXT = 38;
constexpr uint64_t EXPORTER_SYSTEM = 5;
constexpr uint64_t FUNCTION_FIND_SUBSTRING = 0x3ee390d3;
constexpr uint64_t FUNCTION_GET_PLATFORM_LEVEL = 0x78fb55f6;

// The record handed to FindSubstring.
struct TextDescriptor {
    const wchar_t* text;
    uint32_t length;  // characters
    uint32_t reserved;
};

// (descriptor, start, 0xFFFF, pattern, 0, 1200, 0x06000000, out position): stores the
// character position of the first match at or after start, or NO_POSITION.
using FindSubstringFn = Status (*)(const TextDescriptor* text, uint32_t start, uint32_t limit,
                                   const wchar_t* pattern, uint32_t reserved, int32_t codePage,
                                   uint32_t flags, uint32_t* outPosition);
constexpr uint32_t NO_POSITION = 0xFFFE;

using GetPlatformLevelFn = uint32_t (*)();

// Typed calls through the root object's table.
inline Status RootRegisterInterface(Object root, uint32_t interfaceId, uint32_t pluginId,
                                    uint32_t version, const LifecycleFn* lifecycle,
                                    uint32_t lifecycleCount, const AnyFn* methods,
                                    uint32_t methodCount, const PropertyRow* properties,
                                    uint32_t propertyCount, uint32_t recordSize) {
    return TableEntry<RegisterInterfaceFn>(root->methods, root_pos::RegisterInterface)(
        root, interfaceId, pluginId, 0, version, 100, lifecycle, lifecycleCount, methods,
        methodCount, properties, propertyCount, recordSize, 0);
}

inline Status RootResolveImportTable(Object root, uint64_t* outWord, const ImportRow* table,
                                     uint32_t pluginId) {
    return TableEntry<ResolveImportTableFn>(root->methods, root_pos::ResolveImportTable)(
        root, outWord, table, pluginId);
}

inline Status RootResolveFunction(Object root, void** outFunction, uint32_t functionId) {
    return TableEntry<ResolveFunctionFn>(root->methods, root_pos::ResolveFunction)(
        root, outFunction, 1, functionId, 2);
}

inline Status RootSerializeObject(Object root, Object object, void* buffer, uint32_t size,
                                  uint32_t* outCount) {
    return TableEntry<SerializeObjectFn>(root->methods, root_pos::SerializeObject)(
        root, object, 0xFFFFFFFFu, buffer, size, outCount, 3);
}

inline Status RootDeserializeObject(Object root, Object* target, const void* bytes,
                                    uint32_t count) {
    return TableEntry<DeserializeObjectFn>(root->methods, root_pos::DeserializeObject)(
        root, target, bytes, count, 0);
}

}  // namespace tessel
