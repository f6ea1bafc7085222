// The one hook a host keeps for tests: an observer that hears of the calls the host serves and
// may make some of them fail. A host without an observer (the default) keeps no record of its
// calls and fails none of them: everything works and the platform level is 4. Records and fault
// switches live in the observer, so nothing grows in a host that runs for long.
//
// The host calls its observer under the host's lock (tessel/host.h), the heap calls its own
// under the heap's lock; an observer that keeps records guards them itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "frame/host/object.h"
#include "frame/host/root.h"
#include "frame/host/tables.h"
#include "tessel/trace_sink.h"

namespace tessel {

class HostObserver {
  public:
    // The operations an observer may refuse.
    enum class Operation {
        ResolveImportTable,  // after the table is reported; fills nothing
        RegisterInterface,   // registers nothing
        CreateToken,         // CreateChildObject(IID_TOKEN)
        TokenName,           // the token's full name
        SerializeObject,
        DeserializeObject,
        MeasureString,  // once the arguments pass their checks; out-parameters untouched
        ExportString,   // likewise; the buffer untouched
    };

    HostObserver() = default;
    HostObserver(const HostObserver&) = delete;
    HostObserver& operator=(const HostObserver&) = delete;
    virtual ~HostObserver() = default;

    // A negative status: the operation fails with it. Otherwise it goes on.
    virtual Status Refusal(Operation /*operation*/) { return 0; }
    // The platform level served, given the host's own; nullopt leaves the importer's
    // destination of GetPlatformLevel null.
    virtual std::optional<uint32_t> PlatformLevel(std::optional<uint32_t> level) { return level; }
    // false: ResolveFunction leaves the trace function null.
    virtual bool TraceFunctionAvailable() { return true; }
    // A name reported as the token's full name instead of the process user's SID.
    virtual std::optional<std::string> TokenNameOverride() { return std::nullopt; }

    // Every ResolveImportTable call with a table: its rows without the closing zero row.
    virtual void ImportTableResolved(std::span<const ImportRow> /*rows*/, uint32_t /*pluginId*/) {}
    // Every ResolveFunction call that names an out pointer.
    virtual void FunctionRequested(uint32_t /*one*/, uint32_t /*functionId*/, uint32_t /*two*/,
                                   bool /*resolved*/) {}
    // Every CheckInterface call acted for one of the host's objects (self, as its handle).
    virtual void InterfaceChecked(Object /*self*/, const void* /*other*/, uint32_t /*interfaceId*/,
                                  uint32_t /*reserved1*/, uint32_t /*reserved2*/, uint32_t /*flag*/,
                                  Status /*status*/) {}
    // Every FindSubstring call, heard by the most recently created host still alive.
    virtual void SubstringSearched(const TextDescriptor* /*text*/, uint32_t /*start*/,
                                   uint32_t /*limit*/, const wchar_t* /*pattern*/,
                                   uint32_t /*reserved*/, int32_t /*codePage*/,
                                   uint32_t /*flags*/) {}
    // Every line written through the host's trace function (TraceSink), printed or not.
    virtual void Traced(const TraceLine& /*line*/) {}
};

}  // namespace tessel
