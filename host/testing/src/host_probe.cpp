#include "tessel/testing/host_probe.h"

#include <algorithm>
#include <utility>

#include "frame/host/system.h"

namespace tessel::testing {

HostProbe::HostProbe(Host& host) : host_(host) {
    host_.SetObserver(this);
    host_.heap().SetObserver(this);
}

HostProbe::~HostProbe() {
    host_.heap().SetObserver(nullptr);
    host_.SetObserver(nullptr);
}

std::span<const ImportRow> HostProbe::LastImportTable() const {
    const std::lock_guard lock(mutex_);
    return importTable_;
}

uint32_t HostProbe::LastImportPluginId() const {
    const std::lock_guard lock(mutex_);
    return importPluginId_;
}

size_t HostProbe::ImportTableCalls() const {
    const std::lock_guard lock(mutex_);
    return importTableCalls_;
}

std::span<const HostProbe::FunctionRequest> HostProbe::FunctionRequests() const {
    const std::lock_guard lock(mutex_);
    return functionRequests_;
}

std::span<const HostProbe::InterfaceCheck> HostProbe::InterfaceChecks() const {
    const std::lock_guard lock(mutex_);
    return interfaceChecks_;
}

std::span<const HostProbe::SubstringSearch> HostProbe::SubstringSearches() const {
    const std::lock_guard lock(mutex_);
    return substringSearches_;
}

std::vector<uint32_t> HostProbe::RequestSizes(uint64_t from) const {
    const std::lock_guard lock(mutex_);
    if (requestSizes_.empty()) {
        return {};
    }
    // Requests firstRequest_, firstRequest_ + 1, ... are kept; those after `from` are asked for.
    const uint64_t start = std::max(from + 1, firstRequest_) - firstRequest_;
    if (start >= requestSizes_.size()) {
        return {};
    }
    return std::vector<uint32_t>(requestSizes_.begin() + static_cast<std::ptrdiff_t>(start),
                                 requestSizes_.end());
}

void HostProbe::ForgetRecords() {
    const std::lock_guard lock(mutex_);
    functionRequests_.clear();
    interfaceChecks_.clear();
    substringSearches_.clear();
    requestSizes_.clear();
    firstRequest_ = 0;
}

std::vector<TraceLine> HostProbe::TraceLines() const {
    const std::lock_guard lock(mutex_);
    return traceLines_;
}

void HostProbe::ClearTrace() {
    const std::lock_guard lock(mutex_);
    traceLines_.clear();
}

void HostProbe::SetPlatformLevel(std::optional<uint32_t> level) {
    const std::lock_guard lock(mutex_);
    platformLevel_ = level;
}

void HostProbe::SetImportTableStatus(Status s) {
    const std::lock_guard lock(mutex_);
    refusals_[Operation::ResolveImportTable] = s;
}

void HostProbe::SetRegisterStatus(Status s) {
    const std::lock_guard lock(mutex_);
    refusals_[Operation::RegisterInterface] = s;
}

void HostProbe::SetTraceFunctionAvailable(bool available) {
    const std::lock_guard lock(mutex_);
    traceFunctionAvailable_ = available;
}

void HostProbe::SetTokenCreateStatus(Status s) {
    const std::lock_guard lock(mutex_);
    refusals_[Operation::CreateToken] = s;
}

void HostProbe::SetTokenNameStatus(Status s) {
    const std::lock_guard lock(mutex_);
    refusals_[Operation::TokenName] = s;
}

void HostProbe::SetTokenNameOverride(std::optional<std::string> name) {
    const std::lock_guard lock(mutex_);
    tokenNameOverride_ = std::move(name);
}

void HostProbe::SetSerializeStatus(Status s) {
    const std::lock_guard lock(mutex_);
    refusals_[Operation::SerializeObject] = s;
}

void HostProbe::SetDeserializeStatus(Status s) {
    const std::lock_guard lock(mutex_);
    refusals_[Operation::DeserializeObject] = s;
}

void HostProbe::SetStringFailure(int position, Status s) {
    const std::lock_guard lock(mutex_);
    if (position == string_pos::MeasureString) {
        refusals_[Operation::MeasureString] = s;
    } else if (position == string_pos::ExportString) {
        refusals_[Operation::ExportString] = s;
    }
}

void HostProbe::FailAllocationAfter(uint64_t n) {
    const std::lock_guard lock(mutex_);
    failCountdown_ = n;
}

Status HostProbe::Refusal(Operation operation) {
    const std::lock_guard lock(mutex_);
    auto it = refusals_.find(operation);
    return it != refusals_.end() ? it->second : 0;
}

std::optional<uint32_t> HostProbe::PlatformLevel(std::optional<uint32_t> level) {
    const std::lock_guard lock(mutex_);
    return platformLevel_ ? *platformLevel_ : level;
}

bool HostProbe::TraceFunctionAvailable() {
    const std::lock_guard lock(mutex_);
    return traceFunctionAvailable_;
}

std::optional<std::string> HostProbe::TokenNameOverride() {
    const std::lock_guard lock(mutex_);
    return tokenNameOverride_;
}

void HostProbe::ImportTableResolved(std::span<const ImportRow> rows, uint32_t pluginId) {
    const std::lock_guard lock(mutex_);
    ++importTableCalls_;
    importPluginId_ = pluginId;
    importTable_.assign(rows.begin(), rows.end());
}

void HostProbe::FunctionRequested(uint32_t one, uint32_t functionId, uint32_t two, bool resolved) {
    const std::lock_guard lock(mutex_);
    functionRequests_.push_back({one, functionId, two, resolved});
}

void HostProbe::InterfaceChecked(Object self, const void* other, uint32_t interfaceId,
                                 uint32_t reserved1, uint32_t reserved2, uint32_t flag,
                                 Status status) {
    const std::lock_guard lock(mutex_);
    interfaceChecks_.push_back({self, other, interfaceId, reserved1, reserved2, flag, status});
}

void HostProbe::SubstringSearched(const TextDescriptor* text, uint32_t start, uint32_t limit,
                                  const wchar_t* pattern, uint32_t reserved, int32_t codePage,
                                  uint32_t flags) {
    SubstringSearch search{};
    if (text != nullptr) {
        search.text = text->text;
        search.length = text->length;
        search.descriptorReserved = text->reserved;
    }
    search.start = start;
    search.limit = limit;
    for (const wchar_t* c = pattern; c != nullptr && *c != L'\0'; ++c) {
        search.pattern.push_back(static_cast<char16_t>(*c));
    }
    search.reserved = reserved;
    search.codePage = codePage;
    search.flags = flags;
    const std::lock_guard lock(mutex_);
    substringSearches_.push_back(std::move(search));
}

void HostProbe::Traced(const TraceLine& line) {
    const std::lock_guard lock(mutex_);
    traceLines_.push_back(line);
}

bool HostProbe::AllocationRequested(uint64_t number, uint32_t size) {
    const std::lock_guard lock(mutex_);
    if (requestSizes_.empty()) {
        firstRequest_ = number;
    }
    requestSizes_.push_back(size);
    if (failCountdown_ == 0) {
        return false;
    }
    return --failCountdown_ == 0;
}

}  // namespace tessel::testing
