// The tests' probe of a host: attached to a Host and its heap as their observer from its
// construction to its destruction, it keeps what they did (import tables, function requests,
// interface checks, substring searches, heap request sizes, trace lines) and holds the fault
// switches that make them fail. A host without a probe keeps none of this; a probe sees only what
// comes after it was attached. One probe per host at a time, and it must not outlive its host.
//
// Threads: the host calls the probe under its lock and the heap under the heap's; the probe
// guards its records and switches with a lock of its own, so they stay whole while several
// threads work. What the record getters hand out as a span is a view to read while no other
// thread works.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame/host/object.h"
#include "frame/host/root.h"
#include "frame/host/tables.h"
#include "tessel/heap.h"
#include "tessel/host.h"
#include "tessel/host_observer.h"
#include "tessel/trace_sink.h"

namespace tessel::testing {

class HostProbe final : private HostObserver, private HeapObserver {
  public:
    // One ResolveFunction call.
    struct FunctionRequest {
        uint32_t one;
        uint32_t functionId;
        uint32_t two;
        bool resolved;
    };
    // One CheckInterface call through the system table of one of the host's objects.
    struct InterfaceCheck {
        Object self;  // the object acted for (given as its handle or its second word)
        const void* other;
        uint32_t interfaceId, reserved1, reserved2, flag;
        Status status;
    };
    // One FindSubstring call, with the descriptor's fields and the pattern copied out.
    struct SubstringSearch {
        const wchar_t* text;
        uint32_t length, descriptorReserved;
        uint32_t start, limit;
        std::u16string pattern;  // empty for a null pattern
        uint32_t reserved;
        int32_t codePage;
        uint32_t flags;
    };

    explicit HostProbe(Host& host);
    ~HostProbe() override;
    HostProbe(const HostProbe&) = delete;
    HostProbe& operator=(const HostProbe&) = delete;

    // Records, oldest first.
    // The rows of the last table handed to ResolveImportTable, without the closing zero row.
    std::span<const ImportRow> LastImportTable() const;
    uint32_t LastImportPluginId() const;
    size_t ImportTableCalls() const;
    std::span<const FunctionRequest> FunctionRequests() const;
    // CheckInterface calls acted for the host's objects.
    std::span<const InterfaceCheck> InterfaceChecks() const;
    // FindSubstring takes no object: its calls are heard by the most recently created host
    // still alive.
    std::span<const SubstringSearch> SubstringSearches() const;
    // The sizes of the heap's MemAlloc and MemRealloc requests after the first `from` the heap
    // counted (Heap::Allocations), failed ones included, in order: RequestSizes(Allocations())
    // taken before a call gives the sizes that the call asked for. Requests made before the
    // probe was attached, or forgotten, are left out.
    std::vector<uint32_t> RequestSizes(uint64_t from = 0) const;
    // Empties the records that grow with every call (function requests, interface checks,
    // substring searches, request sizes); the heap's count goes on.
    void ForgetRecords();
    // The lines written through the host's trace function, printed or not.
    std::vector<TraceLine> TraceLines() const;
    void ClearTrace();

    // Switches (defaults: everything works, the host's platform level).
    void SetPlatformLevel(std::optional<uint32_t> level);  // nullopt: destination left null
    void SetImportTableStatus(Status s);  // negative: ResolveImportTable refuses, fills nothing
    void SetRegisterStatus(Status s);     // negative: RegisterInterface refuses, records nothing
    void SetTraceFunctionAvailable(bool available);  // false: ResolveFunction leaves it null
    void SetTokenCreateStatus(Status s);             // negative: CreateChildObject(IID_TOKEN) fails
    void SetTokenNameStatus(Status s);               // negative: the token's full name fails
    void SetTokenNameOverride(std::optional<std::string> name);  // reported instead of the SID
    void SetSerializeStatus(Status s);    // negative: SerializeObject fails with s
    void SetDeserializeStatus(Status s);  // negative: DeserializeObject fails with s
    // Negative: the string operation at that method position (string_pos::MeasureString or
    // string_pos::ExportString) fails with s for every string, its out-parameters and buffer
    // untouched; 0 ends it.
    void SetStringFailure(int position, Status s);
    // The n-th heap allocation from now (n = 1: the next one) fails with ERR_NO_MEMORY; 0 turns
    // the failure off. Only that one allocation fails.
    void FailAllocationAfter(uint64_t n);

  private:
    // HostObserver
    Status Refusal(Operation operation) override;
    std::optional<uint32_t> PlatformLevel(std::optional<uint32_t> level) override;
    bool TraceFunctionAvailable() override;
    std::optional<std::string> TokenNameOverride() override;
    void ImportTableResolved(std::span<const ImportRow> rows, uint32_t pluginId) override;
    void FunctionRequested(uint32_t one, uint32_t functionId, uint32_t two, bool resolved) override;
    void InterfaceChecked(Object self, const void* other, uint32_t interfaceId, uint32_t reserved1,
                          uint32_t reserved2, uint32_t flag, Status status) override;
    void SubstringSearched(const TextDescriptor* text, uint32_t start, uint32_t limit,
                           const wchar_t* pattern, uint32_t reserved, int32_t codePage,
                           uint32_t flags) override;
    void Traced(const TraceLine& line) override;
    // HeapObserver
    bool AllocationRequested(uint64_t number, uint32_t size) override;

    Host& host_;
    mutable std::mutex mutex_;

    std::optional<std::optional<uint32_t>> platformLevel_;  // unset: the host's own
    std::map<Operation, Status> refusals_;
    bool traceFunctionAvailable_ = true;
    std::optional<std::string> tokenNameOverride_;
    uint64_t failCountdown_ = 0;

    std::vector<ImportRow> importTable_;
    uint32_t importPluginId_ = 0;
    size_t importTableCalls_ = 0;
    std::vector<FunctionRequest> functionRequests_;
    std::vector<InterfaceCheck> interfaceChecks_;
    std::vector<SubstringSearch> substringSearches_;
    std::vector<TraceLine> traceLines_;
    std::vector<uint32_t> requestSizes_;
    uint64_t firstRequest_ = 0;  // the heap's number of requestSizes_[0]; 0 while empty
};

}  // namespace tessel::testing
