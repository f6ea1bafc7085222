// The functions the host places in its tables, and the helpers the tables share.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>

#include "frame/host/object.h"
#include "frame/host/root.h"
#include "frame/host/system.h"
#include "frame/host/tables.h"
#include "tessel/host.h"

namespace tessel {

struct HostState;
struct ObjectRecord;

// A table of HOST_TABLE_SIZE positions, each answering ERR_NOT_IMPLEMENTED.
std::array<AnyFn, HOST_TABLE_SIZE> StubTable();

// The host of a root object, or null when root is not a live root object.
HostState* RootHost(Object root);

// Root interface.
Status RegisterInterface(Object root, uint32_t interfaceId, uint32_t pluginId, uint32_t arg3,
                         uint32_t version, uint32_t arg5, const LifecycleFn* lifecycle,
                         uint32_t lifecycleCount, const AnyFn* methods, uint32_t methodCount,
                         const PropertyRow* properties, uint32_t propertyCount, uint32_t recordSize,
                         uint32_t argLast) noexcept;
Status ResolveImportTable(Object root, uint64_t* outWord, const ImportRow* table,
                          uint32_t pluginId) noexcept;
Status ResolveFunction(Object root, void** outFunction, uint32_t one, uint32_t functionId,
                       uint32_t two) noexcept;
Status SerializeObject(Object root, Object object, uint32_t allParts, void* buffer, uint32_t size,
                       uint32_t* outCount, uint32_t mode) noexcept;
Status DeserializeObject(Object root, Object* target, const void* bytes, uint32_t count,
                         uint32_t reserved) noexcept;

// Resolved through ResolveFunction.
Status HostTraceV(Object object, uint32_t level, const char* format, va_list args) noexcept;

// Resolved through the import table.
Status FindSubstring(const TextDescriptor* text, uint32_t start, uint32_t limit,
                     const wchar_t* pattern, uint32_t reserved, int32_t codePage, uint32_t flags,
                     uint32_t* outPosition) noexcept;
uint32_t GetPlatformLevel() noexcept;
// GetPlatformLevel takes no argument: it answers the level of the host that last resolved an
// import table with a level.
void SetProcessPlatformLevel(uint32_t level);

// Token objects: the full-name string property.
Status TokenStringProperty(ObjectRecord* token, uint32_t propertyId, char* buffer, uint32_t size,
                           int32_t codePage);
// The user SID of the process token as text ("S-1-5-21-..."), or nullopt.
std::optional<std::string> ProcessUserSid();

}  // namespace tessel
