// The root interface: registration, import resolution, function lookup; the serializer's
// positions are in serialization.cpp.
#include <memory>
#include <optional>
#include <span>

#include "frame/status.h"
#include "host_state.h"
#include "object_table.h"
#include "table_functions.h"
#include "host_lock.h"

namespace tessel {

using win32_reg::ERR_BAD_PARAMETER;
using win32_reg::ERR_NOT_IMPLEMENTED;
using win32_reg::Failed;

// Gives null both for a handle that is not live and for a live object of another kind, so one null
// check in the callers covers both.
HostState* RootHost(Object root) {
    ObjectRecord* object = FindObject(root);
    return object != nullptr && object->kind == ObjectKind::Root ? object->host : nullptr;
}

// A refused registration records nothing. The host's own interface ids and an id that is
// already registered are refused with ERR_BAD_PARAMETER.
Status RegisterInterface(Object root, uint32_t interfaceId, uint32_t pluginId, uint32_t arg3,
                         uint32_t version, uint32_t arg5, const LifecycleFn* lifecycle,
                         uint32_t lifecycleCount, const AnyFn* methods, uint32_t methodCount,
                         const PropertyRow* properties, uint32_t propertyCount, uint32_t recordSize,
                         uint32_t argLast) noexcept {
    const HostLock lock;
    HostState* host = RootHost(root);
    if (host == nullptr) {
        return ERR_BAD_PARAMETER;
    }
    if (Status refusal = host->Refusal(HostObserver::Operation::RegisterInterface);
        Failed(refusal)) {
        return refusal;
    }
    if ((lifecycleCount != 0 && lifecycle == nullptr) || (methodCount != 0 && methods == nullptr) ||
        (propertyCount != 0 && properties == nullptr)) {
        return ERR_BAD_PARAMETER;
    }
    if (interfaceId == IID_ROOT || interfaceId == IID_TOKEN || interfaceId == IID_STRING ||
        interfaceId == IID_SAMPLE || host->interfaces.count(interfaceId) != 0) {
        return ERR_BAD_PARAMETER;
    }
    auto iface = std::make_unique<Host::Interface>(
        Host::Interface{interfaceId, pluginId, arg3, version, arg5,
                        std::span<const LifecycleFn>(lifecycle, lifecycleCount),
                        std::span<const AnyFn>(methods, methodCount),
                        std::span<const PropertyRow>(properties, propertyCount), recordSize,
                        argLast, host->entryModule});
    host->interfaces.emplace(interfaceId, std::move(iface));
    return 0;
}

// The observer hears of the table and the plug-in id before it may refuse the call. The out
// word receives the number of rows filled.
Status ResolveImportTable(Object root, uint64_t* outWord, const ImportRow* table,
                          uint32_t pluginId) noexcept {
    const HostLock lock;
    HostState* host = RootHost(root);
    if (host == nullptr || table == nullptr) {
        return ERR_BAD_PARAMETER;
    }
    const ImportRow* end = table;
    while (end->destination != 0 || end->exporter != 0 || end->function != 0) {
        ++end;
    }
    const std::span<const ImportRow> rows(table, end);
    if (host->observer != nullptr) {
        host->observer->ImportTableResolved(rows, pluginId);
    }
    if (Status refusal = host->Refusal(HostObserver::Operation::ResolveImportTable);
        Failed(refusal)) {
        return refusal;
    }
    const std::optional<uint32_t> level = host->PlatformLevel();
    uint64_t filled = 0;
    for (const ImportRow& row : rows) {
        if (row.destination == 0) {
            continue;
        }
        AnyFn function = ToAnyFn(&NotImplemented);
        if (row.exporter == EXPORTER_TEXT && row.function == FUNCTION_FIND_SUBSTRING) {
            function = ToAnyFn(&FindSubstring);
        } else if (row.exporter == EXPORTER_SYSTEM && row.function == FUNCTION_GET_PLATFORM_LEVEL) {
            function = level ? ToAnyFn(&GetPlatformLevel) : nullptr;
        }
        *reinterpret_cast<AnyFn*>(row.destination) = function;
        ++filled;
    }
    if (level) {
        SetProcessPlatformLevel(*level);
    }
    if (outWord != nullptr) {
        *outWord = filled;
    }
    return 0;
}

// Only the trace function is known. The pointer is written in every case: the function,
// or null with ERR_NOT_IMPLEMENTED.
Status ResolveFunction(Object root, void** outFunction, uint32_t one, uint32_t functionId,
                       uint32_t two) noexcept {
    const HostLock lock;
    HostState* host = RootHost(root);
    if (host == nullptr || outFunction == nullptr) {
        return ERR_BAD_PARAMETER;
    }
    const bool resolved = functionId == TRACE_FUNCTION_ID &&
                          (host->observer == nullptr || host->observer->TraceFunctionAvailable());
    if (host->observer != nullptr) {
        host->observer->FunctionRequested(one, functionId, two, resolved);
    }
    *outFunction = resolved ? reinterpret_cast<void*>(&HostTraceV) : nullptr;
    return resolved ? 0 : ERR_NOT_IMPLEMENTED;
}

// The table is built once, on the first call, and lives until the process ends, so the returned
// pointer stays valid. It starts as all stubs, and positions not assigned here keep answering
// ERR_NOT_IMPLEMENTED.
const AnyFn* RootTable() {
    static const std::array<AnyFn, HOST_TABLE_SIZE> table = [] {
        std::array<AnyFn, HOST_TABLE_SIZE> t = StubTable();
        t[root_pos::RegisterInterface] = ToAnyFn(&RegisterInterface);
        t[root_pos::ResolveImportTable] = ToAnyFn(&ResolveImportTable);
        t[root_pos::ResolveFunction] = ToAnyFn(&ResolveFunction);
        t[root_pos::SerializeObject] = ToAnyFn(&SerializeObject);
        t[root_pos::DeserializeObject] = ToAnyFn(&DeserializeObject);
        return t;
    }();
    return table.data();
}

}  // namespace tessel
